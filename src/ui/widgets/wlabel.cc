#include "ui/widgets/wlabel.h"

#include <algorithm>

#include <QFontMetrics>
#include <QResizeEvent>
#include <QVector>

namespace {

QString elide(const QFontMetrics& metrics, const QString& text, int width) {
  return metrics.elidedText(text, Qt::ElideRight, width);
}

QString escaped(const QString& text) {
  return text.toHtmlEscaped();
}

QStringList escaped(const QStringList& texts) {
  QStringList result;
  for (const QString& text : texts)
    result.append(escaped(text));
  return result;
}

// Like format.arg(p0).arg(p1)..., the lowest-numbered placeholder taking the
// first part, but in one pass: a part that itself holds "%2" stays as it
// is instead of taking the next part.
QString substitute(const QString& format, const QStringList& parts) {
  struct Placeholder {
    int start;
    int length;
    int number;
  };
  QVector<Placeholder> found;
  QVector<int> numbers;
  for (int i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != QLatin1Char('%') || !format[i + 1].isDigit())
      continue;
    int number = format[i + 1].digitValue();
    int length = 2;
    if (i + 2 < format.size() && format[i + 2].isDigit()) {
      number = number * 10 + format[i + 2].digitValue();
      length = 3;
    }
    if (number == 0)
      continue;
    found.append({i, length, number});
    if (!numbers.contains(number))
      numbers.append(number);
    i += length - 1;
  }
  std::sort(numbers.begin(), numbers.end());
  QString result;
  int copied = 0;
  for (const Placeholder& p : found) {
    const int index = numbers.indexOf(p.number);
    if (index >= parts.size())
      continue;  // more placeholders than parts: left in place, as arg() does
    result += format.midRef(copied, p.start - copied);
    result += parts[index];
    copied = p.start + p.length;
  }
  result += format.midRef(copied);
  return result;
}

}  // namespace

WLabel::WLabel(QWidget* parent) : QLabel(parent), text_(QStringLiteral("No Data")) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WLabel::setText(const QString& text) {
  multi_style_ = false;
  text_ = text;
  refresh();
}

void WLabel::setMutiStyleText(const QString& format, const QString& head, const QString& tail) {
  if (!head.isEmpty() && !tail.isEmpty()) {
    multi_style_ = true;
    format_ = format;
    head_ = head;
    tail_ = tail;
  } else {
    multi_style_ = false;
    text_ = head + tail;
  }
  refresh();
}

QString WLabel::text() const {
  return multi_style_ ? head_ + tail_ : text_;
}

void WLabel::setFont(const QFont& font) {
  QLabel::setFont(font);
  refresh();
}

void WLabel::clear() {
  text_.clear();
  format_.clear();
  head_.clear();
  tail_.clear();
  refresh();
}

void WLabel::resizeEvent(QResizeEvent* event) {
  event->accept();
  refresh();
}

void WLabel::refresh() {
  const QFontMetrics metrics(font());
  const int w = width();
  if (!multi_style_) {
    setTextFormat(Qt::PlainText);
    QLabel::setText(elide(metrics, text_, w));
    return;
  }
  QString head = head_;
  QString tail = tail_;
  if (!head.isEmpty() || !tail.isEmpty()) {
    const int w_head = metrics.horizontalAdvance(head);
    const int w_all = metrics.horizontalAdvance(head + tail);
    if (!(w_all + 12 < w)) {
      const int avg = w_all / (head.size() + tail.size());
      const int w_tail = w_all - w_head;
      if (w_tail + 4 * avg < w) {
        head = elide(metrics, head, w - w_tail);
      } else if (w_head + 12 < w) {
        tail = elide(metrics, tail, w - w_head);
      } else {
        head = elide(metrics, head + tail, w);
        tail.clear();
      }
    }
  }
  setTextFormat(Qt::RichText);
  QLabel::setText(substitute(format_, {escaped(head), escaped(tail)}));
}

MutiStyleWLabel::MutiStyleWLabel(QWidget* parent) : QLabel(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumWidth(0);
  setMargin(0);
}

void MutiStyleWLabel::setText(const QString& text) {
  format_ = QStringLiteral("%1");
  parts_ = QStringList{text};
  capWidthToText();
  updateGeometry();
  adjustSize();
  refresh();
}

void MutiStyleWLabel::setText(const QString& format, const QStringList& parts) {
  if (!format.isEmpty())
    format_ = format;
  parts_ = parts;
  capWidthToText();
  updateGeometry();
  adjustSize();
  refresh();
}

QString MutiStyleWLabel::text() const {
  return parts_.join(QString());
}

QString MutiStyleWLabel::styleText() const {
  return substitute(format_, parts_);
}

void MutiStyleWLabel::setFont(const QFont& font) {
  QLabel::setFont(font);
  refresh();
}

void MutiStyleWLabel::clear() {
  format_.clear();
  refresh();
}

QSize MutiStyleWLabel::sizeHint() const {
  // QLabel's own hint measures the displayed, possibly elided text.
  return QSize(QFontMetrics(font()).horizontalAdvance(text()) + margin_width_,
               QLabel::sizeHint().height());
}

void MutiStyleWLabel::resizeEvent(QResizeEvent* event) {
  event->accept();
  capWidthToText();
  refresh();
}

void MutiStyleWLabel::capWidthToText() {
  setMaximumWidth(QFontMetrics(font()).horizontalAdvance(text()) + margin_width_);
}

void MutiStyleWLabel::refresh() {
  const QFontMetrics metrics(font());
  const int w = width();
  const int n = parts_.size();
  if (n == 0) {
    setTextFormat(Qt::PlainText);
    QLabel::setText(QString());
    return;
  }
  if (n == 1) {
    setTextFormat(Qt::PlainText);
    QLabel::setText(elide(metrics, parts_[0], w));
    return;
  }
  setTextFormat(Qt::RichText);
  if (n == 2) {
    QString a = parts_[0];
    QString b = parts_[1];
    const int wa = metrics.horizontalAdvance(a);
    const int wab = metrics.horizontalAdvance(a + b);
    if (w < wab + margin_width_) {
      const int avg = metrics.averageCharWidth();
      if ((wab - wa) + 4 * avg < w) {
        a = elide(metrics, a, w - (wab - wa));
      } else if (w < wa + margin_width_) {
        a = elide(metrics, a + b, w);
        b.clear();
      } else {
        b = elide(metrics, b, w - wa);
      }
    }
    QLabel::setText(substitute(format_, {escaped(a), escaped(b)}));
    return;
  }
  const QString elided = elide(metrics, text(), w);
  const int k = elided.indexOf(QChar(0x2026));
  if (k < 1) {
    QLabel::setText(substitute(format_, escaped(parts_)));
    return;
  }
  // The part i that holds position k, and its visible rest with the
  // ellipsis.
  int s = -1;
  int i = 0;
  for (; i < n; ++i) {
    s += parts_[i].size();
    if (s >= k)
      break;
  }
  if (i == n)
    i = n - 1;
  const QString t = elided.mid(s - parts_[i].size() + 1);
  QStringList shown;
  for (int j = 0; j < n; ++j)
    shown.append(j < i ? escaped(parts_[j]) : j == i ? escaped(t) : QString());
  QLabel::setText(substitute(format_, shown));
}
