// Small helpers that most of the base library and its users lean on.
//
//   class Foo {
//    public:
//     Foo();
//    private:
//     DISALLOW_COPY_AND_ASSIGN(Foo);
//   };

#ifndef BASE_MACROS_H_
#define BASE_MACROS_H_

#include <cstddef>

#define DISALLOW_COPY(TypeName) TypeName(const TypeName&) = delete
#define DISALLOW_ASSIGN(TypeName) TypeName& operator=(const TypeName&) = delete
#define DISALLOW_COPY_AND_ASSIGN(TypeName) \
  TypeName(const TypeName&) = delete;      \
  TypeName& operator=(const TypeName&) = delete
#define DISALLOW_IMPLICIT_CONSTRUCTORS(TypeName) \
  TypeName() = delete;                           \
  DISALLOW_COPY_AND_ASSIGN(TypeName)

// Number of elements of a C array, checked at compile time.
template <typename T, size_t N>
char (&ArraySizeHelper(T (&array)[N]))[N];
#define arraysize(array) (sizeof(ArraySizeHelper(array)))

namespace base {

// Marks a result as deliberately unused.
template <typename T>
inline void ignore_result(const T&) {}

}  // namespace base

#endif  // BASE_MACROS_H_
