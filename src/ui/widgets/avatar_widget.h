// A member's picture clipped to a rectangle with rounded corners; without
// a picture only the style sheet's background shows.
//
// Threading: GUI thread only.

#ifndef UI_WIDGETS_AVATAR_WIDGET_H_
#define UI_WIDGETS_AVATAR_WIDGET_H_

#include <QDateTime>
#include <QPixmap>
#include <QString>

#include "ui/widgets/base_widget.h"

class AvatarWidget : public BaseWidget {
  Q_OBJECT

 public:
  explicit AvatarWidget(QWidget* parent = nullptr);

  void setRoundCornerRadius(int radius);
  int roundCornerRadius() const { return radius_; }
  // Loads the picture when |path| differs from the current one, scaled to
  // the widget's pixels (read again when the widget has grown by the time
  // it paints); a path that does not load, or whose picture is refused,
  // leaves no picture. A read again of the same path that fails (the file
  // removed, or being rewritten) keeps the picture it had; a failed read is
  // tried again at a paint once the file has changed.
  void setAvatarIconPath(const QString& path);
  QString avatarIconPath() const { return path_; }
  // The picture as it is kept; null without one.
  const QPixmap& avatarPixmap() const { return image_; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Before the widget is laid out, a picture is read for at least this.
  static constexpr int kMinSide = 64;

  // Whether the file exists, its size and time: what tells a file that
  // came back or was rewritten.
  struct FileStamp {
    bool exists = false;
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileStamp& other) const {
      return exists == other.exists && size == other.size && modified == other.modified;
    }
  };
  static FileStamp StampOf(const QString& path);

  // The device pixels the picture is read for.
  QSize PictureBox() const;
  void LoadPicture();
  // Whether a paint should read the picture again.
  bool NeedsReading() const;

  int radius_ = 2;
  QString path_;
  QPixmap image_;
  // What |image_| was read for, and whether the file held more.
  QSize loaded_box_;
  bool scaled_down_ = false;
  // The path last read, and after a failed read, the file as it was then.
  QString loaded_path_;
  bool retry_pending_ = false;
  FileStamp failed_stamp_;
};

#endif  // UI_WIDGETS_AVATAR_WIDGET_H_
