#include "base/files/file_path.h"

#include <ostream>

#include "base/logging.h"
#include "base/strings/string_util.h"

namespace base {

namespace {

using StringType = FilePath::StringType;
constexpr size_t npos = StringType::npos;

// Removes trailing separators but keeps a lone root separator.
StringType StripTrailing(const StringType& path) {
  size_t end = path.size();
  while (end > 1 && FilePath::IsSeparator(path[end - 1]))
    --end;
  return path.substr(0, end);
}

bool IsEmptyOrSpecialName(const StringType& base_name) {
  return base_name.empty() || base_name == FilePath::kCurrentDirectory ||
         base_name == FilePath::kParentDirectory ||
         (base_name.size() == 1 && FilePath::IsSeparator(base_name[0]));
}

// Position of the dot that starts the last extension of |base_name|, or
// npos. Leading dots (hidden files, "." and "..") never count.
size_t FinalExtensionPosition(const StringType& base_name) {
  size_t first_name_char = base_name.find_first_not_of(FilePath::kExtensionSeparator);
  if (first_name_char == npos)
    return npos;
  size_t dot = base_name.rfind(FilePath::kExtensionSeparator);
  return dot > first_name_char ? dot : npos;
}

// Like FinalExtensionPosition, but a compression suffix takes a short
// extension before it along ("x.tar.gz").
size_t ExtensionPosition(const StringType& base_name) {
  size_t last_dot = FinalExtensionPosition(base_name);
  if (last_dot == npos)
    return npos;
  static const char* const kCompressionSuffixes[] = {"gz", "xz", "bz2", "bz", "z"};
  const StringType final_extension = base_name.substr(last_dot + 1);
  bool compressed = false;
  for (const char* suffix : kCompressionSuffixes) {
    if (EqualsCaseInsensitiveASCII(final_extension, suffix))
      compressed = true;
  }
  if (!compressed)
    return last_dot;
  size_t first_name_char = base_name.find_first_not_of(FilePath::kExtensionSeparator);
  size_t penultimate_dot = base_name.rfind(FilePath::kExtensionSeparator, last_dot - 1);
  if (penultimate_dot == npos || penultimate_dot <= first_name_char)
    return last_dot;
  size_t middle_length = last_dot - penultimate_dot - 1;
  if (middle_length < 1 || middle_length > 4)
    return last_dot;
  return penultimate_dot;
}

// Cuts the path at the extension found by |find| in its base name.
FilePath RemoveExtensionAt(const FilePath& path,
                           size_t (*find)(const StringType&)) {
  const StringType base_name = path.BaseName().value();
  size_t dot = find(base_name);
  if (dot == npos)
    return path;
  const StringType stripped = StripTrailing(path.value());
  // The base name is the stripped path's tail.
  size_t base_start = stripped.size() - base_name.size();
  return FilePath(StringPiece(stripped).substr(0, base_start + dot));
}

}  // namespace

FilePath::FilePath(StringPieceType path) {
  path = path.substr(0, path.find('\0'));
  path_.assign(path.data(), path.size());
}

std::vector<FilePath::StringType> FilePath::GetComponents() const {
  std::vector<StringType> components;
  if (IsAbsolute())
    components.emplace_back(kSeparators);
  size_t start = 0;
  while (start < path_.size()) {
    size_t end = path_.find(kSeparators[0], start);
    if (end == npos)
      end = path_.size();
    if (end > start)
      components.push_back(path_.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

FilePath FilePath::DirName() const {
  const StringType stripped = StripTrailing(path_);
  size_t last_separator = stripped.rfind(kSeparators[0]);
  if (last_separator == npos)
    return FilePath(kCurrentDirectory);
  StringType dir = StripTrailing(stripped.substr(0, last_separator));
  if (dir.empty() || (dir.size() == 1 && IsSeparator(dir[0])))
    return FilePath(kSeparators);
  return FilePath(dir);
}

FilePath FilePath::BaseName() const {
  const StringType stripped = StripTrailing(path_);
  if (stripped.size() == 1 && IsSeparator(stripped[0]))
    return FilePath(kSeparators);
  size_t last_separator = stripped.rfind(kSeparators[0]);
  if (last_separator == npos)
    return FilePath(stripped);
  return FilePath(StringPiece(stripped).substr(last_separator + 1));
}

FilePath::StringType FilePath::Extension() const {
  const StringType base_name = BaseName().value();
  size_t dot = ExtensionPosition(base_name);
  return dot == npos ? StringType() : base_name.substr(dot);
}

FilePath::StringType FilePath::FinalExtension() const {
  const StringType base_name = BaseName().value();
  size_t dot = FinalExtensionPosition(base_name);
  return dot == npos ? StringType() : base_name.substr(dot);
}

FilePath FilePath::RemoveExtension() const {
  return RemoveExtensionAt(*this, &ExtensionPosition);
}

FilePath FilePath::RemoveFinalExtension() const {
  return RemoveExtensionAt(*this, &FinalExtensionPosition);
}

FilePath FilePath::InsertBeforeExtension(StringPieceType suffix) const {
  if (suffix.empty())
    return *this;
  if (IsEmptyOrSpecialName(BaseName().value()))
    return FilePath();
  StringType result = RemoveExtension().value();
  result.append(suffix.data(), suffix.size());
  result.append(Extension());
  return FilePath(result);
}

FilePath FilePath::AddExtension(StringPieceType extension) const {
  if (IsEmptyOrSpecialName(BaseName().value()))
    return FilePath();
  if (extension.empty() || extension == StringPieceType(&kExtensionSeparator, 1))
    return *this;
  StringType result = StripTrailing(path_);
  if (result.back() != kExtensionSeparator && extension[0] != kExtensionSeparator)
    result.push_back(kExtensionSeparator);
  result.append(extension.data(), extension.size());
  return FilePath(result);
}

FilePath FilePath::ReplaceExtension(StringPieceType extension) const {
  if (IsEmptyOrSpecialName(BaseName().value()))
    return FilePath();
  FilePath without = RemoveExtension();
  if (extension.empty() || extension == StringPieceType(&kExtensionSeparator, 1))
    return without;
  StringType result = StripTrailing(without.value());
  if (extension[0] != kExtensionSeparator)
    result.push_back(kExtensionSeparator);
  result.append(extension.data(), extension.size());
  return FilePath(result);
}

bool FilePath::MatchesExtension(StringPieceType extension) const {
  return EqualsCaseInsensitiveASCII(Extension(), extension);
}

FilePath FilePath::Append(StringPieceType component) const {
  component = component.substr(0, component.find('\0'));
  while (!component.empty() && IsSeparator(component.front()))
    component.remove_prefix(1);
  if (component.empty())
    return *this;
  if (path_ == kCurrentDirectory)
    return FilePath(component);
  StringType result = StripTrailing(path_);
  if (!result.empty() && !IsSeparator(result.back()))
    result.push_back(kSeparators[0]);
  result.append(component.data(), component.size());
  return FilePath(result);
}

FilePath FilePath::Append(const FilePath& component) const {
  return Append(StringPieceType(component.value()));
}

FilePath FilePath::AppendASCII(StringPiece component) const {
  DCHECK(IsStringASCII(component)) << component;
  return Append(component);
}

bool FilePath::IsAbsolute() const {
  return !path_.empty() && IsSeparator(path_[0]);
}

bool FilePath::EndsWithSeparator() const {
  return !path_.empty() && IsSeparator(path_.back());
}

FilePath FilePath::AsEndingWithSeparator() const {
  if (path_.empty() || EndsWithSeparator())
    return *this;
  return FilePath(path_ + kSeparators[0]);
}

FilePath FilePath::StripTrailingSeparators() const {
  return FilePath(StripTrailing(path_));
}

bool FilePath::ReferencesParent() const {
  for (const StringType& component : GetComponents()) {
    if (component == kParentDirectory)
      return true;
  }
  return false;
}

std::ostream& operator<<(std::ostream& out, const FilePath& path) {
  return out << path.value();
}

}  // namespace base
