#pragma once
// What a lookup or a host call gives back when it may fail: its value, or the problem
// that stopped it. The caller words the failure ("cannot open ...: <reason>") or takes
// another way for the kinds it expects (a missing file, a taken temporary name).
#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace brelvik {

enum class ProblemKind {
  kNotFound,     // nothing has that name
  kExists,       // something already has it
  kDenied,       // no permission, or a read-only file or disk
  kIsDirectory,
  kInvalidName,  // the board's file-name rules refuse it
  kUntrusted,    // another user could have laid it (files/trust.h)
  kBusy,         // in use as a mount point: it cannot be renamed over
  kOther,
};

struct Problem {
  ProblemKind kind = ProblemKind::kOther;
  std::string reason;  // as the sysop reads it after "cannot <do> <file>: "
};

template <typename T>
class [[nodiscard]] Result {
 public:
  // Either converts: a value is a success, a problem a failure.
  Result(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Problem problem) : state_(std::move(problem)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& operator*() {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& operator*() const {
    assert(ok());
    return std::get<0>(state_);
  }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }
  const Problem& problem() const {
    assert(!ok());
    return std::get<1>(state_);
  }
  bool Is(ProblemKind kind) const { return !ok() && problem().kind == kind; }

 private:
  std::variant<T, Problem> state_;
};

// A step that gives nothing back but may fail.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Problem problem) : problem_(std::move(problem)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return !problem_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Problem& problem() const {
    assert(!ok());
    return *problem_;
  }
  bool Is(ProblemKind kind) const { return !ok() && problem_->kind == kind; }

 private:
  std::optional<Problem> problem_;
};

}  // namespace brelvik
