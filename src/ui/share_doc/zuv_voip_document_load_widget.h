// zuv::ZuvVoipDocumentLoadWidget: "Loading" in the meeting window's central
// area while the page picture of a one-page document that another member
// presents is downloaded; it then signals load_finished() or load_failed().
//
//   auto* load = new zuv::ZuvVoipDocumentLoadWidget(parent, controller);
//   connect(load, &zuv::ZuvVoipDocumentLoadWidget::load_finished, ...);
//   load->load(urls[0]);
//
// Threading: the UI thread only; an answer for a closed widget is dropped.

#ifndef UI_SHARE_DOC_ZUV_VOIP_DOCUMENT_LOAD_WIDGET_H_
#define UI_SHARE_DOC_ZUV_VOIP_DOCUMENT_LOAD_WIDGET_H_

#include <stdint.h>

#include <memory>
#include <string>

#include <QWidget>

#include "base/memory/weak_ptr.h"
#include "ui/main_controller/meeting_observer.h"

class QLabel;

namespace zuv {

class MainController;

// The document icon button's style; the upload widget shows the same icon.
extern const char kDocIconStyle[];

class ZuvVoipDocumentLoadWidget : public QWidget,
                                  public MeetingObserver,
                                  public base::SupportsWeakPtr<ZuvVoipDocumentLoadWidget> {
  Q_OBJECT

 public:
  ZuvVoipDocumentLoadWidget(QWidget* parent, const std::shared_ptr<MainController>& controller);
  ~ZuvVoipDocumentLoadWidget() override;

  void load(std::string url);
  QLabel* textLabel() const { return text_; }

 signals:
  void load_finished();
  void load_failed();

 private:
  void onLoaded(int64_t code, const std::string& unused, const std::string& localPath);

  std::shared_ptr<MainController> controller_;
  QLabel* text_ = nullptr;
};

}  // namespace zuv

#endif  // UI_SHARE_DOC_ZUV_VOIP_DOCUMENT_LOAD_WIDGET_H_
