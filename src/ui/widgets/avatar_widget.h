// A member's picture clipped to a rectangle with rounded corners; without
// a picture only the style sheet's background shows.
//
// Threading: GUI thread only.

#ifndef UI_WIDGETS_AVATAR_WIDGET_H_
#define UI_WIDGETS_AVATAR_WIDGET_H_

#include <QPixmap>
#include <QString>

#include "ui/widgets/base_widget.h"

class AvatarWidget : public BaseWidget {
  Q_OBJECT

 public:
  explicit AvatarWidget(QWidget* parent = nullptr);

  void setRoundCornerRadius(int radius);
  int roundCornerRadius() const { return radius_; }
  // Loads the picture when |path| differs from the current one; a path
  // that does not load leaves no picture.
  void setAvatarIconPath(const QString& path);
  QString avatarIconPath() const { return path_; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int radius_ = 2;
  QString path_;
  QPixmap image_;
};

#endif  // UI_WIDGETS_AVATAR_WIDGET_H_
