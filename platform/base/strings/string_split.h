// Splitting text into pieces.
//
//   // "a, b,,c" -> {"a", "b", "c"}
//   std::vector<std::string> parts = base::SplitString(
//       "a, b,,c", ",", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
//
// SplitString splits at any one of the separator characters;
// SplitStringUsingSubstr at each occurrence of a whole delimiter. An empty
// input gives no pieces.

#ifndef BASE_STRINGS_STRING_SPLIT_H_
#define BASE_STRINGS_STRING_SPLIT_H_

#include <string>
#include <vector>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"

namespace base {

enum WhitespaceHandling {
  KEEP_WHITESPACE,
  TRIM_WHITESPACE,
};

enum SplitResult {
  // Every piece, also the empty ones between adjacent separators.
  SPLIT_WANT_ALL,
  // Pieces that are empty (after trimming, when asked for) are dropped.
  SPLIT_WANT_NONEMPTY,
};

std::vector<std::string> SplitString(StringPiece input, StringPiece separators,
                                     WhitespaceHandling whitespace,
                                     SplitResult result_type);
std::vector<string16> SplitString(StringPiece16 input, StringPiece16 separators,
                                  WhitespaceHandling whitespace,
                                  SplitResult result_type);

// An empty delimiter gives the whole input as one piece.
std::vector<std::string> SplitStringUsingSubstr(StringPiece input,
                                                StringPiece delimiter,
                                                WhitespaceHandling whitespace,
                                                SplitResult result_type);

}  // namespace base

#endif  // BASE_STRINGS_STRING_SPLIT_H_
