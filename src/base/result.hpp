#pragma once

#include <expected>
#include <string>
#include <utility>

namespace keldravine {

// What went wrong, for code that must tell the cases apart; the page sees only the text.
enum class ErrorKind {
  failed,     // anything else
  not_found,  // the row or item asked for is not there
};

// The exact text the page will show, and its kind. It is the text wherever a text is wanted, so
// that every message stays exactly what it was; code that branches asks kind(), never the text.
class Error : public std::string {
 public:
  Error() = default;
  Error(std::string text, ErrorKind kind = ErrorKind::failed)  // NOLINT(google-explicit-constructor)
      : std::string(std::move(text)), kind_(kind) {}
  Error(const char* text) : std::string(text) {}  // NOLINT(google-explicit-constructor)

  ErrorKind kind() const { return kind_; }
  bool is_not_found() const { return kind_ == ErrorKind::not_found; }

 private:
  ErrorKind kind_ = ErrorKind::failed;
};

// Every fallible operation answers with a value or an Error; dropping the answer unread is a
// warning. A result dropped on purpose goes through logging::drop, which logs a failure.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  Result(Base base) : Base(std::move(base)) {}  // NOLINT(google-explicit-constructor)
};

using Status = Result<void>;

inline std::unexpected<Error> fail(std::string text, ErrorKind kind = ErrorKind::failed) {
  return std::unexpected<Error>(Error(std::move(text), kind));
}

inline std::unexpected<Error> not_found(std::string text) { return fail(std::move(text), ErrorKind::not_found); }

}  // namespace keldravine

// Propagates the error of a Result-returning expression, yielding its value otherwise.
#define KEL_TRY(expr)                                                   \
  ({                                                                    \
    auto&& kel_try_result_ = (expr);                                    \
    if (!kel_try_result_) return std::unexpected(std::move(kel_try_result_).error()); \
    std::move(kel_try_result_).value();                                 \
  })

#define KEL_TRY_STATUS(expr)                                            \
  do {                                                                  \
    auto&& kel_try_status_ = (expr);                                    \
    if (!kel_try_status_) return std::unexpected(std::move(kel_try_status_).error()); \
  } while (0)
