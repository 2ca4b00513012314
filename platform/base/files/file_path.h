// FilePath holds a file system path as text and answers questions about its
// parts: directory, base name, extension. It never touches the file system;
// see file_util.h for that.
//
//   base::FilePath dir = app_data.Append("Lumora").Append("Log");
//   base::FilePath file = dir.Append("20240305.log");
//   file.BaseName().value();                   // "20240305.log"
//   file.Extension();                          // ".log"
//   file.BaseName().RemoveExtension().value(); // "20240305"
//   file.AddExtension("log1").value();         // ".../20240305.log.log1"
//
// Paths use "/" as the separator and hold bytes as the file system stores
// them, usually UTF-8. A NUL ends a path: anything after it is dropped, since
// the system calls would ignore it anyway.
//
// Extension rules:
// - The extension starts at the last "." of the base name: "a.b.txt" has
//   ".txt".
// - Known compression suffixes (.gz, .xz, .bz2, .bz, .z) take the extension
//   before them along when that one has one to four characters: "a.tar.gz"
//   has ".tar.gz". FinalExtension() always gives only the last one.
// - Dots at the start of a base name do not start an extension: ".bashrc"
//   has none, ".bashrc.bak" has ".bak". "." and ".." have none.
// - Trailing separators are ignored: "dir/a.txt/" has ".txt".
// - A dot in a directory name is never an extension: "x.d/file" has none.
//
// A FilePath is a value; it is safe to use from any thread.

#ifndef BASE_FILES_FILE_PATH_H_
#define BASE_FILES_FILE_PATH_H_

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "base/strings/string_piece.h"

#define FILE_PATH_LITERAL(x) x

namespace base {

class FilePath {
 public:
  using StringType = std::string;
  using CharType = char;
  using StringPieceType = StringPiece;

  static constexpr CharType kSeparators[] = "/";
  static constexpr CharType kCurrentDirectory[] = ".";
  static constexpr CharType kParentDirectory[] = "..";
  static constexpr CharType kExtensionSeparator = '.';

  FilePath() = default;
  explicit FilePath(StringPieceType path);
  FilePath(const FilePath&) = default;
  FilePath(FilePath&&) noexcept = default;
  FilePath& operator=(const FilePath&) = default;
  FilePath& operator=(FilePath&&) noexcept = default;

  bool operator==(const FilePath& other) const { return path_ == other.path_; }
  bool operator!=(const FilePath& other) const { return path_ != other.path_; }
  bool operator<(const FilePath& other) const { return path_ < other.path_; }

  const StringType& value() const { return path_; }
  bool empty() const { return path_.empty(); }
  void clear() { path_.clear(); }

  static bool IsSeparator(CharType character) { return character == '/'; }

  // "/a/b" gives {"/", "a", "b"}; empty components are skipped.
  std::vector<StringType> GetComponents() const;

  // The directory holding this path: "a/b" -> "a", "a" -> ".", "/a" -> "/",
  // "/" -> "/", "" -> ".".
  FilePath DirName() const;
  // The last component: "a/b" -> "b", "a/b/" -> "b", "/" -> "/", "" -> "".
  FilePath BaseName() const;

  // With the leading dot; empty when there is none.
  StringType Extension() const;
  StringType FinalExtension() const;
  FilePath RemoveExtension() const;
  FilePath RemoveFinalExtension() const;

  // "a/b.txt" + "_1" -> "a/b_1.txt". An empty suffix leaves the path as it
  // is; a base name that is empty, ".", ".." or "/" gives an empty path.
  FilePath InsertBeforeExtension(StringPieceType suffix) const;
  // "a.txt" + "log1" -> "a.txt.log1" (with or without the dot in
  // |extension|). Same special cases as InsertBeforeExtension.
  FilePath AddExtension(StringPieceType extension) const;
  // "a.txt" -> "a.md"; an empty extension or "." removes the extension.
  FilePath ReplaceExtension(StringPieceType extension) const;
  // Compares Extension() with |extension| (dot included), ignoring ASCII case.
  bool MatchesExtension(StringPieceType extension) const;

  // Appends one or more components. A component that begins with a separator
  // is still placed below this path ("a" + "/b" -> "a/b"), so a name taken
  // from outside cannot make the result point somewhere else entirely; names
  // that may hold ".." must be checked with ReferencesParent().
  // "." + "b" -> "b".
  FilePath Append(StringPieceType component) const;
  FilePath Append(const FilePath& component) const;
  FilePath AppendASCII(StringPiece component) const;

  bool IsAbsolute() const;
  bool EndsWithSeparator() const;
  FilePath AsEndingWithSeparator() const;
  // "a/b//" -> "a/b"; a path of separators only becomes "/".
  FilePath StripTrailingSeparators() const;
  // Whether any component is "..".
  bool ReferencesParent() const;

  // Paths hold UTF-8 on this platform; the names keep the intent visible.
  std::string AsUTF8Unsafe() const { return path_; }
  static FilePath FromUTF8Unsafe(StringPiece utf8) { return FilePath(utf8); }

 private:
  StringType path_;
};

std::ostream& operator<<(std::ostream& out, const FilePath& path);

}  // namespace base

#endif  // BASE_FILES_FILE_PATH_H_
