// appointment2::appointmentService2: when given people are busy, for the
// scheduling of meetings. It asks the calendar service for the busy
// intervals of members in a time range ("schedule_get_busy_status", 2247)
// and lays the answer for one day out as blocks of a day view: start and
// stop as seconds of the day, and the column index and count of each block
// so that overlapping blocks sit side by side.
//
//   service->GetBusyStatus({{vid, corpid}}, day_start, day_start + 86400, {},
//                          base::Bind(&View::OnBusy, weak));
//   // in OnBusy(int code, const CPlx_Jvk::GetBusyStatusRsp& reply):
//   pb::CalAppointmentBlocks blocks =
//       appointment2::appointmentService2::BuildAppointmentBlocks(reply, day_start);
//
// Intervals map to the day [D, D + 86400): a start before the day is 0, an
// end after it (or at 23:59:59) is 86400. An interval that does not reach
// into the day at all is left out rather than shown as a whole busy day.
// Intervals with the same start and stop are one block of all their
// members.
//
// Threading: the profile's thread (client thread 0); |done| runs there,
// dropped when the service is gone. The layouts are pure functions.

#ifndef PROFILE_APPOINTMENT_SERVICE2_H_
#define PROFILE_APPOINTMENT_SERVICE2_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/callback.h"
#include "calendar/model/qdx_calendar.pb.h"
#include "calendar/protocol/calendar_cgi.pb.h"
#include "common/service/service_base.h"

namespace appointment2 {

// One block of the day layout.
struct AppointmentBlockData {
  uint64_t key = 0;  // start * 2^32 + stop
  uint32_t start = 0;
  uint32_t stop = 0;
  uint32_t columns = 0;
  uint32_t index = 0;
  uint32_t priority = 0;  // 1 when a member is in the priority set
  std::set<std::pair<uint64_t, uint64_t>> members;  // (vid, corpid)
};

class appointmentService2 final : public service::ServiceBase {
 public:
  // (0 or 1 for a failed task, the reply as far as it was read)
  using BusyStatusCallback = base::Callback<void(int, const CPlx_Jvk::GetBusyStatusRsp&)>;

  static constexpr char kTaskName[] = "schedule_get_busy_status";
  static constexpr int32_t kCommandId = 2247;
  static constexpr uint32_t kDaySeconds = 86400;

  explicit appointmentService2(service::ServiceContext* context);
  appointmentService2(const appointmentService2&) = delete;
  appointmentService2& operator=(const appointmentService2&) = delete;
  ~appointmentService2() override;

  // |members| are (vid, corpid) pairs; the reply's statuses carry the
  // corpid given with their vid (the last one for a repeated vid).
  void GetBusyStatus(const std::vector<std::pair<uint64_t, uint64_t>>& members,
                     uint64_t start_time,
                     uint64_t end_time,
                     const std::vector<std::string>& excluded_schedule_ids,
                     const BusyStatusCallback& done);

  // The blocks of the day starting at |day_start| in key order, each with
  // the lowest column free among the earlier blocks it overlaps.
  static pb::CalAppointmentBlocks BuildAppointmentBlocks(const CPlx_Jvk::GetBusyStatusRsp& reply,
                                                         uint64_t day_start);
  // All-day blocks first, then the blocks of |priority_vids|, then the
  // rest, by key; one column count for all.
  static pb::CalAppointmentBlocks BuildAppointmentBlocksWithPriority(
      const CPlx_Jvk::GetBusyStatusRsp& reply,
      uint64_t day_start,
      const std::set<uint64_t>& priority_vids);

 private:
  using Blocks = std::map<uint64_t, std::shared_ptr<AppointmentBlockData>>;

  static Blocks CollectBlocks(const CPlx_Jvk::GetBusyStatusRsp& reply,
                              uint64_t day_start,
                              const std::set<uint64_t>& priority_vids);
  void OnBusyStatus(const std::map<uint64_t, uint64_t>& corp_of_vid,
                    const BusyStatusCallback& done,
                    const CPlx_Jvk::GetBusyStatusRsp& reply,
                    int error);
};

}  // namespace appointment2

#endif  // PROFILE_APPOINTMENT_SERVICE2_H_
