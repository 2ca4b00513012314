// A member's picture clipped to a rectangle with rounded corners; without
// a picture only the style sheet's background shows. The picture is read
// off the UI thread (ui/base/picture_loader.h): the background shows until
// it comes.
//
// Threading: GUI thread only.

#ifndef UI_WIDGETS_AVATAR_WIDGET_H_
#define UI_WIDGETS_AVATAR_WIDGET_H_

#include <QPixmap>
#include <QSize>
#include <QString>

#include "ui/base/picture_loader.h"
#include "ui/widgets/base_widget.h"

class AvatarWidget : public BaseWidget {
  Q_OBJECT

 public:
  explicit AvatarWidget(QWidget* parent = nullptr);

  void setRoundCornerRadius(int radius);
  int roundCornerRadius() const { return radius_; }
  // Asks for the picture when |path| differs from the current one, scaled
  // to the widget's pixels (asked again when the widget has grown by the
  // time it paints), and shows none until it comes; a path that does not
  // load, or whose picture is refused, leaves no picture. A read again of
  // the same path that fails (the file removed, or being rewritten) keeps
  // the picture it had. A refusal is asked again at a paint once the file
  // has changed, or, after its decoder failed every try, once the widget's
  // size has.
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

  // The device pixels the picture is read for.
  QSize PictureBox() const;
  void AskForPicture();
  void PictureCame(const ui::PictureLoadResult& result);
  // At a paint: asks again where the picture may read otherwise now.
  void AskAgainIfDue();

  int radius_ = 2;
  QString path_;
  QPixmap image_;
  // What |image_| was read for, and whether the file held more.
  QSize loaded_box_;
  bool scaled_down_ = false;
  ui::PictureSlot picture_{this, [this](const ui::PictureLoadResult& result) {
                             PictureCame(result);
                           }};
};

#endif  // UI_WIDGETS_AVATAR_WIDGET_H_
