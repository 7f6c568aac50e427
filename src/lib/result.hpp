#pragma once

#include <expected>
#include <string>
#include <utility>

namespace keldravine {

// Every fallible operation answers with a value or the exact text the page will show.
template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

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
