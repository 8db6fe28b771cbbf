#pragma once
// Early return of the error of a std::expected, for chains of fallible reads.

#define TSD_STORE_CONCAT_(a, b) a##b
#define TSD_STORE_CONCAT(a, b) TSD_STORE_CONCAT_(a, b)

// Assigns the value of `expr` to `target`, or returns its error.
#define TSD_ASSIGN(target, expr)                                   \
  do {                                                             \
    auto tsd_result_ = (expr);                                     \
    if (!tsd_result_) return std::unexpected(tsd_result_.error()); \
    target = std::move(*tsd_result_);                              \
  } while (0)

// Runs `expr` (a std::expected<void, E> or any expected) and returns its error.
#define TSD_CHECK(expr)                                            \
  do {                                                             \
    auto tsd_result_ = (expr);                                     \
    if (!tsd_result_) return std::unexpected(tsd_result_.error()); \
  } while (0)
