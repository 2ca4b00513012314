// Sorts a file name into a file class by its extension and gives the
// resource path of the class's icon (":icons/file_custom_icon/...").
//
//   QIcon(zuv::FileIconUtils::GetCustomFileIconPath("minutes.docx"))
//
// The extension is "." plus the part after the last dot of the file name;
// comparison is exact and case-sensitive, so "REPORT.DOCX" gets the
// default icon.
//
// Threading: any thread.

#ifndef UI_BASE_FILE_ICON_UTILS_H_
#define UI_BASE_FILE_ICON_UTILS_H_

#include <QString>

namespace zuv {

class FileIconUtils {
 public:
  FileIconUtils() = delete;

  // "." for a name without a dot.
  static QString GetFileExtension(const QString& name);

  static bool IsWordExtension(const QString& name);
  static bool IsExcelExtension(const QString& name);
  static bool IsPPTExtension(const QString& name);
  static bool IsImageExtension(const QString& name);
  static bool IsCompressExtension(const QString& name);
  static bool IsMusicExtension(const QString& name);
  static bool IsVideoExtension(const QString& name);
  static bool IsTxtExtension(const QString& name);
  static bool IsPdfExtension(const QString& name);
  static bool IsEmailExtension(const QString& name);
  static bool IsFlashExtension(const QString& name);
  static bool IsKeynoteExtension(const QString& name);
  static bool IsNumbersExtension(const QString& name);
  static bool IsPagesExtension(const QString& name);
  static bool IsPhotoshopExtension(const QString& name);
  static bool IsWebExtension(const QString& name);
  // .exe; not part of the icon choice.
  static bool IsSpecialExtension(const QString& name);

  // The icon of the first class (in the order above) the name belongs to,
  // else the default icon.
  static QString GetCustomFileIconPath(const QString& name);
  static QString GetCustomFileFolderIconPath();
  static QString GetDefaultFileIconPath();
  static QString GetPlennoFileIconPath();
};

extern const char kDefaultFileIcon[];

}  // namespace zuv

#endif  // UI_BASE_FILE_ICON_UTILS_H_
