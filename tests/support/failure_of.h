#pragma once
#include <string>

#include "text/failure.h"

namespace brelvik::testing {

// What a call threw as a Failure, or "" when it threw nothing.
template <typename Call>
std::string FailureOf(Call call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

}  // namespace brelvik::testing
