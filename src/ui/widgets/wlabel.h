// One-line labels that elide their text to their width.
//
// WLabel shows a plain text, or two parts through a rich-text format
// ("%1" head, "%2" tail) and elides the part that fits worst:
//
//   label->setMutiStyleText("%1<font color=orange>%2</font>", name, "@Corp");
//
// MutiStyleWLabel shows any number of plain parts through a format and
// elides them part-aware; it never grows wider than its text needs.
//
// Parts are outside text (member names, corporation names): they are
// escaped before they go into a format, and a text without a format is
// shown as plain text, so a name never turns into markup or a link.
//
// Threading: GUI thread only.

#ifndef UI_WIDGETS_WLABEL_H_
#define UI_WIDGETS_WLABEL_H_

#include <QLabel>
#include <QString>
#include <QStringList>

class WLabel : public QLabel {
  Q_OBJECT

 public:
  explicit WLabel(QWidget* parent = nullptr);

  void setText(const QString& text);
  // Two-part mode when both parts are non-empty; otherwise the plain text
  // head + tail (the format is dropped).
  void setMutiStyleText(const QString& format, const QString& head, const QString& tail);
  // The full text, never elided.
  QString text() const;
  // What the label displays.
  QString uiText() const { return QLabel::text(); }
  void setFont(const QFont& font);
  void clear();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  QString text_;
  QString format_;
  QString head_;
  QString tail_;
  bool multi_style_ = false;
};

class MutiStyleWLabel : public QLabel {
  Q_OBJECT

 public:
  explicit MutiStyleWLabel(QWidget* parent = nullptr);

  void setText(const QString& text);
  // An empty |format| keeps the current one.
  void setText(const QString& format, const QStringList& parts);
  // The parts, concatenated.
  QString text() const;
  // The format with every part substituted, never elided.
  QString styleText() const;
  QString uiText() const { return QLabel::text(); }
  void setFont(const QFont& font);
  void setMarginWidth(int width) { margin_width_ = width; }
  // Empties the format; the parts stay (a single part still shows).
  void clear();
  // As wide as the whole text asks, whatever is elided now: a layout that
  // has the room gives it back after the label was cut once.
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void capWidthToText();

  int margin_width_ = 6;
  QString format_ = QStringLiteral("%1");
  QStringList parts_;
};

#endif  // UI_WIDGETS_WLABEL_H_
