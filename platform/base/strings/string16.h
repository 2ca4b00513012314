// UTF-16 text. Conversions to and from UTF-8 live in
// utf_string_conversions.h.
//
//   base::string16 title = base::UTF8ToUTF16("Meeting");

#ifndef BASE_STRINGS_STRING16_H_
#define BASE_STRINGS_STRING16_H_

#include <string>

namespace base {

using char16 = char16_t;
using string16 = std::u16string;

}  // namespace base

#endif  // BASE_STRINGS_STRING16_H_
