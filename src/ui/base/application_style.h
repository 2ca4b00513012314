// The program's look: the application sheet ":/styles/dark.qss" over every
// widget, with the sheet's fonts and colours reaching the widgets' own
// styles. The program applies it once at start-up; the UI test entries
// apply the same, so that every picture a test keeps is what a user sees.
//
// Threading: the Qt main thread, after the application object exists.

#ifndef UI_BASE_APPLICATION_STYLE_H_
#define UI_BASE_APPLICATION_STYLE_H_

#include <QString>

class QApplication;

namespace zuv {

// The application sheet's text, up to a NUL byte if the file holds one;
// empty when the resource is missing.
QString ApplicationStyleSheet();

// Sets the sheet on |app|; false (and nothing set) without a sheet.
bool ApplyApplicationStyle(QApplication* app);

}  // namespace zuv

#endif  // UI_BASE_APPLICATION_STYLE_H_
