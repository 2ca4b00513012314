/*
 * Reads the built-in sheet as UTF-8 text, cut at the first NUL, and sets it on the application. A
 * missing sheet and an empty one both come back as an empty string, so applying either returns
 * false.
 */
#include "ui/base/application_style.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>

namespace zuv {

QString ApplicationStyleSheet() {
  QFile file(QStringLiteral(":/styles/dark.qss"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return QString();
  QByteArray bytes = file.readAll();
  const int zero = bytes.indexOf('\0');
  if (zero >= 0)
    bytes.truncate(zero);
  return QString::fromUtf8(bytes);
}

bool ApplyApplicationStyle(QApplication* app) {
  const QString sheet = ApplicationStyleSheet();
  if (sheet.isEmpty())
    return false;
  app->setStyleSheet(sheet);
  QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, true);
  return true;
}

}  // namespace zuv
