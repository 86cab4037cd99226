// The x86-64 features the kernels are chosen by, as this processor shows them: or, run
// under valgrind, as valgrind's processor does (it has no AVX-512).
#include <cstdio>

int main() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  const struct {
    const char* name;
    bool has;
  } features[] = {
      {"sse2", __builtin_cpu_supports("sse2") != 0},
      {"avx2", __builtin_cpu_supports("avx2") != 0},
      {"bmi", __builtin_cpu_supports("bmi") != 0},
      {"bmi2", __builtin_cpu_supports("bmi2") != 0},
      {"popcnt", __builtin_cpu_supports("popcnt") != 0},
      {"pclmul", __builtin_cpu_supports("pclmul") != 0},
      {"avx512f", __builtin_cpu_supports("avx512f") != 0},
      {"avx512bw", __builtin_cpu_supports("avx512bw") != 0},
  };
  const char* separator = "";
  for (const auto& feature : features) {
    if (!feature.has) continue;
    std::printf("%s%s", separator, feature.name);
    separator = ",";
  }
  std::printf("\n");
#else
  std::printf("not-x86-64\n");
#endif
  return 0;
}
