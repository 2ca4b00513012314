/*
 * Chooses an icon resource path from a file name alone; nothing is read from disk. The class tests
 * share oneOf(), which takes the extension from GetFileExtension() and looks for it in a short
 * list. GetCustomFileIconPath() walks a table of such tests and returns the icon of the first that
 * matches, or the default icon. Nothing is remembered between calls, so the result depends on the
 * name only.
 */
#include "ui/base/file_icon_utils.h"

#include <initializer_list>

#include <QFileInfo>

namespace zuv {

namespace {

// Joins two literals at compile time, so the argument must itself be a string literal; the leading
// colon makes the result a path into the Qt resources.
#define ICON_PATH(file) ":icons/file_custom_icon/" file
const char kWordIcon[] = ICON_PATH("icon_word.png");
const char kExcelIcon[] = ICON_PATH("icon_excel.png");
const char kCompressIcon[] = ICON_PATH("icon_compress.png");
const char kImageIcon[] = ICON_PATH("icon_image.png");
const char kMusicIcon[] = ICON_PATH("icon_music.png");
const char kPdfIcon[] = ICON_PATH("icon_pdf.png");
const char kPptIcon[] = ICON_PATH("icon_ppt.png");
const char kTxtIcon[] = ICON_PATH("icon_txt.png");
const char kVideoIcon[] = ICON_PATH("icon_video.png");
const char kEmailIcon[] = ICON_PATH("icon_email.png");
const char kFlashIcon[] = ICON_PATH("icon_flash.png");
const char kKeynoteIcon[] = ICON_PATH("icon_keynote.png");
const char kNumbersIcon[] = ICON_PATH("icon_numbers.png");
const char kPagesIcon[] = ICON_PATH("icon_pages.png");
const char kPhotoshopIcon[] = ICON_PATH("icon_photoshop.png");
const char kWebIcon[] = ICON_PATH("icon_web.png");
const char kFolderIcon[] = ICON_PATH("icon_file_folder.png");
// Defined with the others; no class maps to it.
[[maybe_unused]] const char kCodeIcon[] = ICON_PATH("icon_code.png");
const char kPlennoIcon[] = ICON_PATH("icon_plenno.png");

// The candidates carry their dot because GetFileExtension() adds one. Case counts: "a.docx"
// matches ".docx", "a.DOCX" does not.
bool oneOf(const QString& name, std::initializer_list<const char*> extensions) {
  const QString extension = FileIconUtils::GetFileExtension(name);
  for (const char* candidate : extensions) {
    if (extension.compare(QLatin1String(candidate), Qt::CaseSensitive) == 0)
      return true;
  }
  return false;
}

}  // namespace

const char kDefaultFileIcon[] = ICON_PATH("icon_default.png");
#undef ICON_PATH

// Takes what follows the last dot: "a.tar.gz" gives ".gz". A name without a dot gives ".", which
// stands in no list and so leads to the default icon.
QString FileIconUtils::GetFileExtension(const QString& name) {
  return QStringLiteral(".") + QFileInfo(name).suffix();
}

bool FileIconUtils::IsWordExtension(const QString& name) {
  return oneOf(name, {".doc", ".docx", ".wps", ".wpt"});
}

bool FileIconUtils::IsExcelExtension(const QString& name) {
  return oneOf(name, {".xls", ".xlsx", ".et", ".xlt", ".csv"});
}

bool FileIconUtils::IsPPTExtension(const QString& name) {
  return oneOf(name, {".ppt", ".pptx", ".dps"});
}

bool FileIconUtils::IsImageExtension(const QString& name) {
  return oneOf(name, {".bmp", ".jpg", ".jpeg", ".gif", ".png", ".eps", ".mif", ".miff", ".tif",
                      ".tiff", ".svg", ".wmf", ".jpe", ".dib", ".ico"});
}

bool FileIconUtils::IsCompressExtension(const QString& name) {
  return oneOf(name, {".rar", ".zip", ".7z", ".wim"});
}

bool FileIconUtils::IsMusicExtension(const QString& name) {
  return oneOf(name, {".mp3", ".wma", ".aac", ".wav", ".cda", ".flac", ".mid", ".mka", ".mp2",
                      ".mpa", ".mpc", ".ape", ".ofr", ".ogg", ".ra", ".wv", ".tta", ".ac3",
                      ".dts"});
}

// Extensions with more than one use count as video here, so "a.dat" and "a.ts" get the video icon.
bool FileIconUtils::IsVideoExtension(const QString& name) {
  return oneOf(name, {".avi", ".rmvb", ".mpeg", ".mpe", ".wmv", ".mkv", ".mpg", ".rm",
                      ".mp4", ".flv", ".asf", ".avs", ".mov", ".3gp", ".dat", ".omg",
                      ".vob", ".ts", ".tp", ".ifo", ".nsv", ".m4v"});
}

bool FileIconUtils::IsTxtExtension(const QString& name) {
  return oneOf(name, {".txt"});
}

bool FileIconUtils::IsPdfExtension(const QString& name) {
  return oneOf(name, {".pdf"});
}

bool FileIconUtils::IsEmailExtension(const QString& name) {
  return oneOf(name, {".eml", ".pst"});
}

bool FileIconUtils::IsFlashExtension(const QString& name) {
  return oneOf(name, {".swf"});
}

bool FileIconUtils::IsKeynoteExtension(const QString& name) {
  return oneOf(name, {".keynote"});
}

bool FileIconUtils::IsNumbersExtension(const QString& name) {
  return oneOf(name, {".numbers"});
}

bool FileIconUtils::IsPagesExtension(const QString& name) {
  return oneOf(name, {".pages"});
}

bool FileIconUtils::IsPhotoshopExtension(const QString& name) {
  return oneOf(name, {".psd"});
}

bool FileIconUtils::IsWebExtension(const QString& name) {
  return oneOf(name, {".htm", ".html", ".shtml", ".xhtml", ".dhtml", ".mht"});
}

// Has no row in the icon table, so "setup.exe" passes through the whole table and gets the default
// icon.
bool FileIconUtils::IsSpecialExtension(const QString& name) {
  return oneOf(name, {".exe"});
}

QString FileIconUtils::GetCustomFileIconPath(const QString& name) {
  using Test = bool (*)(const QString&);
  // The first match wins. No extension stands in two of the lists, so the order of the rows does
  // not matter until one is added to a second list. A new class needs both a test and a row here.
  static const struct {
    Test test;
    const char* icon;
  } kClasses[] = {
      {IsWordExtension, kWordIcon},         {IsExcelExtension, kExcelIcon},
      {IsPPTExtension, kPptIcon},           {IsImageExtension, kImageIcon},
      {IsCompressExtension, kCompressIcon}, {IsMusicExtension, kMusicIcon},
      {IsVideoExtension, kVideoIcon},       {IsTxtExtension, kTxtIcon},
      {IsPdfExtension, kPdfIcon},           {IsEmailExtension, kEmailIcon},
      {IsFlashExtension, kFlashIcon},       {IsKeynoteExtension, kKeynoteIcon},
      {IsNumbersExtension, kNumbersIcon},   {IsPagesExtension, kPagesIcon},
      {IsPhotoshopExtension, kPhotoshopIcon}, {IsWebExtension, kWebIcon},
  };
  for (const auto& c : kClasses) {
    if (c.test(name))
      return QString::fromLatin1(c.icon);
  }
  return GetDefaultFileIconPath();
}

// Asked for separately, because a name alone does not tell a folder from a file: a folder called
// "a.zip" would get the archive icon from GetCustomFileIconPath().
QString FileIconUtils::GetCustomFileFolderIconPath() {
  return QString::fromLatin1(kFolderIcon);
}

// Also the fallback for names that match no class.
QString FileIconUtils::GetDefaultFileIconPath() {
  return QString::fromLatin1(kDefaultFileIcon);
}

// No extension in the table leads to this icon, so a caller must know the kind of file by other
// means.
QString FileIconUtils::GetPlennoFileIconPath() {
  return QString::fromLatin1(kPlennoIcon);
}

}  // namespace zuv
