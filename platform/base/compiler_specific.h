// Compiler annotations used across the base library.

#ifndef BASE_COMPILER_SPECIFIC_H_
#define BASE_COMPILER_SPECIFIC_H_

// Wraps GCC and Clang attributes and builtins; LIKELY and UNLIKELY apply !! first because
// __builtin_expect compares with exactly 1 or 0, and a true value such as 4 would miss.
#define WARN_UNUSED_RESULT __attribute__((warn_unused_result))
#define ALLOW_UNUSED_TYPE __attribute__((unused))
#define ALLOW_UNUSED_LOCAL(x) ((void)(x))
#define NOINLINE __attribute__((noinline))
#define ALWAYS_INLINE inline __attribute__((always_inline))
#define PRINTF_FORMAT(format_param, dots_param) \
  __attribute__((format(printf, format_param, dots_param)))
#define LIKELY(x) __builtin_expect(!!(x), 1)
#define UNLIKELY(x) __builtin_expect(!!(x), 0)
#define FALLTHROUGH [[fallthrough]]

#endif  // BASE_COMPILER_SPECIFIC_H_
