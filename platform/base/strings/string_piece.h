// Non-owning views of text, used by the string helpers and by FilePath.
//
// A StringPiece refers to characters owned elsewhere; it must not outlive
// them. Anything that converts to std::string_view (std::string, a literal)
// converts to a StringPiece.
//
//   bool IsGreeting(base::StringPiece text) { return text == "hello"; }

#ifndef BASE_STRINGS_STRING_PIECE_H_
#define BASE_STRINGS_STRING_PIECE_H_

#include <string_view>

namespace base {

using StringPiece = std::string_view;
using StringPiece16 = std::u16string_view;

}  // namespace base

#endif  // BASE_STRINGS_STRING_PIECE_H_
