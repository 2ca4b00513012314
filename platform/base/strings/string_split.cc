#include "base/strings/string_split.h"

#include "base/strings/string_util.h"

namespace base {

namespace {

StringPiece TrimPiece(StringPiece piece) {
  return TrimWhitespaceASCII(piece, TRIM_ALL);
}

StringPiece16 TrimPiece(StringPiece16 piece) {
  return TrimWhitespace(piece, TRIM_ALL);
}

template <typename Char>
void AddPiece(std::basic_string_view<Char> piece, WhitespaceHandling whitespace,
              SplitResult result_type,
              std::vector<std::basic_string<Char>>* result) {
  if (whitespace == TRIM_WHITESPACE)
    piece = TrimPiece(piece);
  if (result_type == SPLIT_WANT_ALL || !piece.empty())
    result->emplace_back(piece);
}

template <typename Char>
std::vector<std::basic_string<Char>> SplitAtAnyOf(
    std::basic_string_view<Char> input, std::basic_string_view<Char> separators,
    WhitespaceHandling whitespace, SplitResult result_type) {
  std::vector<std::basic_string<Char>> result;
  if (input.empty())
    return result;
  size_t start = 0;
  while (true) {
    size_t end = input.find_first_of(separators, start);
    if (end == std::basic_string_view<Char>::npos) {
      AddPiece(input.substr(start), whitespace, result_type, &result);
      break;
    }
    AddPiece(input.substr(start, end - start), whitespace, result_type, &result);
    start = end + 1;
  }
  return result;
}

}  // namespace

std::vector<std::string> SplitString(StringPiece input, StringPiece separators,
                                     WhitespaceHandling whitespace,
                                     SplitResult result_type) {
  return SplitAtAnyOf(input, separators, whitespace, result_type);
}

std::vector<string16> SplitString(StringPiece16 input, StringPiece16 separators,
                                  WhitespaceHandling whitespace,
                                  SplitResult result_type) {
  return SplitAtAnyOf(input, separators, whitespace, result_type);
}

std::vector<std::string> SplitStringUsingSubstr(StringPiece input,
                                                StringPiece delimiter,
                                                WhitespaceHandling whitespace,
                                                SplitResult result_type) {
  std::vector<std::string> result;
  if (input.empty())
    return result;
  if (delimiter.empty()) {
    AddPiece(input, whitespace, result_type, &result);
    return result;
  }
  size_t start = 0;
  while (true) {
    size_t end = input.find(delimiter, start);
    if (end == StringPiece::npos) {
      AddPiece(input.substr(start), whitespace, result_type, &result);
      break;
    }
    AddPiece(input.substr(start, end - start), whitespace, result_type, &result);
    start = end + delimiter.size();
  }
  return result;
}

}  // namespace base
