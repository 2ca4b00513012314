// Three small member items of the screen-sharing module, each a fixed-size
// form with plain setters:
//
// - zuv::DownItem (48 x 48): an avatar with the name below it.
// - zuv::VideoItem (198 x 112): a picture, the name and a status button.
// - zuv::VoiceItem (198 x 65): a picture beside the name, the job title and
//   a status button.
//
// A picture is read off the UI thread (ui/base/picture_loader.h): an item
// shows its placeholder ("Profile Photo" for a video item, nothing for a
// voice item) until it comes, and asks again at a paint once a refused
// file has changed.
//
//   auto* item = new zuv::VoiceItem(parent);
//   item->setName(name);
//   item->setJob(job);
//   item->setStatusIcon(":/icons/...");
//
// Threading: the Qt main thread only.

#ifndef UI_SHARE_SCREEN_SHARE_SCREEN_ITEMS_H_
#define UI_SHARE_SCREEN_SHARE_SCREEN_ITEMS_H_

#include <QSize>
#include <QString>
#include <QWidget>

#include "ui/base/picture_loader.h"

class AvatarWidget;
class QLabel;
class QPushButton;
class WLabel;

namespace zuv {

class DownItem : public QWidget {
  Q_OBJECT

 public:
  explicit DownItem(QWidget* parent = nullptr);

  void setName(const QString& name);
  void setImage(const QString& path);

  AvatarWidget* avatar() const { return widgetImg_; }
  WLabel* nameLabel() const { return labelName_; }

 private:
  AvatarWidget* widgetImg_ = nullptr;
  WLabel* labelName_ = nullptr;
};

class VideoItem : public QWidget {
  Q_OBJECT

 public:
  explicit VideoItem(QWidget* parent = nullptr);

  void setIcon(const QString& path);
  void setName(const QString& name);
  QString getName() const;
  void setStatusIcon(const QString& path);

  QLabel* imageLabel() const { return labelImage_; }
  QPushButton* muteButton() const { return btnMute_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showPlaceholder();
  QSize iconBox() const;

  QLabel* labelImage_ = nullptr;
  WLabel* labelName_ = nullptr;
  QPushButton* btnMute_ = nullptr;
  QString iconPath_;
  ui::PictureSlot icon_;
};

class VoiceItem : public QWidget {
  Q_OBJECT

 public:
  explicit VoiceItem(QWidget* parent = nullptr);

  void setIcon(const QString& path);
  void setName(const QString& name);
  QString getName() const;
  void setJob(const QString& job);
  void setStatusIcon(const QString& path);

  QLabel* imageLabel() const { return labelImage_; }
  WLabel* jobLabel() const { return labelJob_; }
  QPushButton* muteButton() const { return btnMute_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private slots:
  void on_btnMute_clicked();

 private:
  QSize iconBox() const;

  QLabel* labelImage_ = nullptr;
  WLabel* labelName_ = nullptr;
  WLabel* labelJob_ = nullptr;
  QPushButton* btnMute_ = nullptr;
  QString iconPath_;
  ui::PictureSlot icon_;
};

}  // namespace zuv

#endif  // UI_SHARE_SCREEN_SHARE_SCREEN_ITEMS_H_
