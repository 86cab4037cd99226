#pragma once
// The check, in each program of tests that runs every kernel, that it runs each one
// this machine must test: its tests over kernels are instantiated as Kernels/SUITE
// (KernelTest), each test once per kernel, named after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "scan/tested_kernels.h"

namespace brelvik::testing {

// A fixture whose tests run once per kernel: INSTANTIATE_KERNEL_TESTS(SUITE).
class KernelTest : public ::testing::TestWithParam<const ByteKernels*> {
 protected:
  const ByteKernels& Kernels() const { return *GetParam(); }
};

#define INSTANTIATE_KERNEL_TESTS(suite)                                                 \
  INSTANTIATE_TEST_SUITE_P(Kernels, suite,                                              \
                           ::testing::ValuesIn(::brelvik::testing::TestedKernels()),    \
                           [](const auto& info) {                                       \
                             return ::brelvik::testing::TestName(*info.param);          \
                           })

// Prints the kernels tested, then fails for each test over kernels of this program that
// is missing one this machine must test.
inline void ExpectEveryKernelTested() {
  const std::vector<std::string> must = KernelsThisMachineMustTest();
  std::cout << "kernels tested: " << TestedKernelNames() << "\nkernels this machine must test:";
  for (const std::string& name : must) std::cout << ' ' << name;
  std::cout << '\n';
  const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
  std::set<std::string> registered;
  std::set<std::string> tests;  // SUITE.TEST, each once
  for (int i = 0; i < all.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *all.GetTestSuite(i);
    const std::string suite_name = suite.name();
    if (suite_name.rfind("Kernels/", 0) != 0) continue;
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const std::string name = suite.GetTestInfo(j)->name();
      const std::string test = suite_name.substr(8) + "." + name.substr(0, name.rfind('/'));
      registered.insert(test + "/" + name.substr(name.rfind('/') + 1));
      tests.insert(test);
    }
  }
  EXPECT_FALSE(tests.empty()) << "no test over kernels in this program";
  for (const std::string& test : tests) {
    for (const std::string& name : must) {
      ByteKernels named{name.c_str(), nullptr, nullptr};
      EXPECT_TRUE(registered.count(test + "/" + TestName(named)) != 0)
          << test << " does not run the kernel " << name << ", which this machine must test";
    }
  }
  if (kAvx512StepBuilt &&
      std::find(must.begin(), must.end(), "avx512") == must.end() &&
      std::find(must.begin(), must.end(), "avx512-simde") == must.end()) {
    GTEST_SKIP() << "the AVX-512 step is tested nowhere on this machine: it lacks AVX-512, and "
                    "SIMDe (libsimde-dev) was not found when the build was configured";
  }
}

}  // namespace brelvik::testing
