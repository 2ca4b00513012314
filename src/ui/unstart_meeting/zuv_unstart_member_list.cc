/*
 * Turns a list of ids into a title and a row of tiles in two steps. updateList() only sends the
 * request and leaves the display alone; onLumoraUserInfo() later makes member records from the
 * answer, writes the title and rebuilds the row. No separate list of tiles is kept: the row layout
 * is the one record of them, which tiles() reads and clearRow() empties.
 */
#include "ui/unstart_meeting/zuv_unstart_member_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "base/bind.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/main_controller/main_controller.h"
#include "ui/ui_meeting.h"
#include "ui/unstart_meeting/unstart_member.h"
#include "ui/unstart_meeting/zuv_unstart_member_item.h"

namespace zuv {

namespace {

// Eight tiles of 40 take 320 of this width; the stretches at both ends share the other 212.
constexpr int kWidth = 532;
constexpr int kHeight = 90;

}  // namespace

ZuvUnstartMemeberList::ZuvUnstartMemeberList(const std::shared_ptr<MainController>& controller,
                                             QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(kWidth, kHeight);
  setContentsMargins(0, 0, 0, 0);

  titleLabel_ = new QLabel(this);
  titleLabel_->setStyleSheet("font:12px; color:#B9B9B9;");
  titleLabel_->setMargin(0);
  // width() is already 532 here because setFixedSize() above has resized the strip.
  titleLabel_->setFixedSize(width(), 20);
  titleLabel_->setAlignment(Qt::AlignHCenter);

  row_ = new QHBoxLayout();
  row_->setSpacing(0);
  row_->setContentsMargins(0, 0, 0, 0);

  column_ = new QVBoxLayout();
  column_->setContentsMargins(0, 0, 0, 0);
  column_->addWidget(titleLabel_);
  column_->addStretch();
  column_->addLayout(row_);
  setLayout(column_);
}

ZuvUnstartMemeberList::~ZuvUnstartMemeberList() = default;

void ZuvUnstartMemeberList::updateList(const std::vector<unsigned long long>& vids) {
  LOG(WARNING) << "[ZuvUnstartMemeberList::updateList size:" << vids.size() << "]";
  if (vids.empty())
    return;
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  if (!service)
    return;
  std::shared_ptr<meeting::MeetingInfo> info = service->GetMeetingInfo();
  if (!info)
    return;
  // The ids are copied by iterator because uint64_t and unsigned long long may be distinct types,
  // which makes their vectors distinct too. The weak pointer keeps a late answer from reaching a
  // destroyed strip.
  meeting::MeetingService::FetchLumoraUserInfoThroIPC(
      std::vector<uint64_t>(vids.begin(), vids.end()), info->conversation_id,
      base::Bind(&ZuvUnstartMemeberList::onLumoraUserInfo, AsWeakPtr()));
}

void ZuvUnstartMemeberList::onLumoraUserInfo(const meeting::LumoraUserInfoList& records) {
  std::vector<std::shared_ptr<meeting::UnstartMember>> members;
  for (const auto& record : records) {
    if (record)
      members.push_back(std::make_shared<meeting::UnstartMember>(*record));
  }
  LOG(WARNING) << "[ZuvUnstartMemeberList::updateList FetchLumoraUserInfoThroIPC size:"
               << members.size() << "]";
  if (members.empty())
    return;

  // Counts each record that is not null, including the local user's own and those beyond the tile
  // limit.
  titleLabel_->setText(
      QObject::tr("To start the meeting, the following %1 participants will be called into the meeting")
          .arg(members.size()));

  // Without a controller there is no known local user, and no record is left out of the row.
  std::shared_ptr<meeting::MeetingMember> self = controller_ ? controller_->meeting().self() : nullptr;
  clearRow();
  row_->addStretch();
  int added = 0;
  for (const auto& member : members) {
    // The limit counts tiles added, not records read, so the skipped local user costs no place.
    if (added >= maxTiles_)
      break;
    if (self && member->Vid() == self->Vid())
      continue;
    row_->addWidget(new ZuvUnstartMemberItem(this, kMainStyle, member), 0);
    ++added;
  }
  row_->addStretch();
}

std::vector<ZuvUnstartMemberItem*> ZuvUnstartMemeberList::tiles() const {
  std::vector<ZuvUnstartMemberItem*> out;
  for (int i = 0; i < row_->count(); ++i) {
    // The stretches have no widget, and qobject_cast turns that null into null, so only tiles are
    // collected.
    if (auto* tile = qobject_cast<ZuvUnstartMemberItem*>(row_->itemAt(i)->widget()))
      out.push_back(tile);
  }
  return out;
}

void ZuvUnstartMemeberList::clearRow() {
  // takeAt() hands over the item without deleting it, so both the item and its widget are deleted
  // here, the widget first because it is reached through the item. For a stretch, widget() is null
  // and the delete does nothing.
  while (QLayoutItem* item = row_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

}  // namespace zuv
