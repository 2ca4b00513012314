#include "profile/appointment_service2.h"

#include <algorithm>

#include "base/bind.h"
#include "base/logging.h"
#include "base/memory/weak_ptr.h"
#include "protocol/task/simple_protocol_task2.h"

namespace appointment2 {

namespace {

using BusyStatusTask =
    protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsAsync>;

constexpr uint64_t kAllDayKey = appointmentService2::kDaySeconds;

// Whether the block of [s1, e1) overlaps the one of [s2, e2); a block
// overlaps itself, blocks that only touch do not.
bool Overlaps(const AppointmentBlockData& a, const AppointmentBlockData& b) {
  const uint32_t s1 = a.start, e1 = a.stop, s2 = b.start, e2 = b.stop;
  return (s2 >= s1 && s2 < e1) || (s1 < e2 && e1 >= e2) || (s1 >= s2 && e2 >= e1);
}

void Emit(const AppointmentBlockData& block, pb::CalAppointmentBlocks* out) {
  pb::CalAppointmentBlock* item = out->add_blocks();
  item->set_start(block.start);
  item->set_stop(block.stop);
  item->set_columns(block.columns);
  item->set_index(block.index);
  for (const auto& member : block.members) {
    item->add_vids(member.first);
    item->add_corpids(member.second);
  }
}

// The smallest index that no block of |placed| overlapping |block| uses.
uint32_t FreeIndex(const AppointmentBlockData& block,
                   const std::vector<const AppointmentBlockData*>& placed) {
  std::set<uint32_t> used;
  for (const AppointmentBlockData* other : placed) {
    if (Overlaps(block, *other))
      used.insert(other->index);
  }
  uint32_t index = 0;
  while (used.count(index))
    ++index;
  return index;
}

void OnTaskDone(base::WeakPtr<appointmentService2> service,
                const base::Callback<void(const CPlx_Jvk::GetBusyStatusRsp&, int)>& done,
                BusyStatusTask* task,
                int error) {
  if (!service)
    return;
  const auto* reply = static_cast<const CPlx_Jvk::GetBusyStatusRsp*>(task->info()->response.get());
  done.Run(reply ? *reply : CPlx_Jvk::GetBusyStatusRsp(), error);
}

}  // namespace

constexpr char appointmentService2::kTaskName[];
constexpr int32_t appointmentService2::kCommandId;
constexpr uint32_t appointmentService2::kDaySeconds;

appointmentService2::appointmentService2(service::ServiceContext* context)
    : ServiceBase(context) {}

appointmentService2::~appointmentService2() = default;

void appointmentService2::GetBusyStatus(
    const std::vector<std::pair<uint64_t, uint64_t>>& members,
    uint64_t start_time,
    uint64_t end_time,
    const std::vector<std::string>& excluded_schedule_ids,
    const BusyStatusCallback& done) {
  CPlx_Jvk::GetBusyStatusReq request;
  std::map<uint64_t, uint64_t> corp_of_vid;
  for (const auto& member : members) {
    request.add_vids(member.first);
    request.add_corpids(member.second);
    corp_of_vid[member.first] = member.second;
  }
  request.set_start_time(start_time);
  request.set_end_time(end_time);
  for (const std::string& id : excluded_schedule_ids)
    request.mutable_exception()->add_schdueleids(id);
  scoped_refptr<BusyStatusTask> task = new BusyStatusTask(request, kCommandId, kTaskName);
  task->info()->response.reset(new CPlx_Jvk::GetBusyStatusRsp());
  task->SetCompletionCallback(base::Bind(
      &OnTaskDone, base::AsWeakPtr(this),
      base::Bind(&appointmentService2::OnBusyStatus, base::Unretained(this), corp_of_vid, done)));
  DoTask(task.get(), false);
}

void appointmentService2::OnBusyStatus(const std::map<uint64_t, uint64_t>& corp_of_vid,
                                       const BusyStatusCallback& done,
                                       const CPlx_Jvk::GetBusyStatusRsp& reply,
                                       int error) {
  CPlx_Jvk::GetBusyStatusRsp response = reply;
  for (CPlx_Jvk::BusyStatus& status : *response.mutable_status()) {
    auto corp = corp_of_vid.find(status.vid());
    if (corp != corp_of_vid.end())
      status.set_corpid(corp->second);
  }
  if (error != 0)
    LOG(ERROR) << "appointmentService2 GetBusyStatus failed! error: " << error;
  if (!done.is_null())
    done.Run(error == 0 ? 0 : 1, response);
}

appointmentService2::Blocks appointmentService2::CollectBlocks(
    const CPlx_Jvk::GetBusyStatusRsp& reply,
    uint64_t day_start,
    const std::set<uint64_t>& priority_vids) {
  const uint64_t day_end = day_start + kDaySeconds;
  Blocks blocks;
  for (const CPlx_Jvk::BusyStatus& status : reply.status()) {
    for (const CPlx_Jvk::TimeInterval& interval : status.time_interval()) {
      // Not busy on this day at all: no block, least of all a whole day.
      if (interval.end_time() <= day_start || interval.start_time() >= day_end)
        continue;
      const uint32_t start = interval.start_time() < day_start
                                 ? 0
                                 : static_cast<uint32_t>(interval.start_time() - day_start);
      const uint32_t end_offset = static_cast<uint32_t>(interval.end_time() - day_start);
      const uint32_t stop = (interval.end_time() > day_end || end_offset == kDaySeconds - 1)
                                ? kDaySeconds
                                : end_offset;
      const uint64_t key = (static_cast<uint64_t>(start) << 32) + stop;
      std::shared_ptr<AppointmentBlockData>& block = blocks[key];
      if (!block) {
        block = std::make_shared<AppointmentBlockData>();
        block->key = key;
        block->start = start;
        block->stop = stop;
      }
      block->members.emplace(status.vid(), status.corpid());
      if (priority_vids.count(status.vid()))
        block->priority = 1;
    }
  }
  return blocks;
}

pb::CalAppointmentBlocks appointmentService2::BuildAppointmentBlocks(
    const CPlx_Jvk::GetBusyStatusRsp& reply,
    uint64_t day_start) {
  const Blocks blocks = CollectBlocks(reply, day_start, std::set<uint64_t>());
  std::vector<AppointmentBlockData*> ordered;
  for (const auto& entry : blocks)
    ordered.push_back(entry.second.get());

  std::vector<const AppointmentBlockData*> placed;
  for (AppointmentBlockData* block : ordered) {
    block->index = FreeIndex(*block, placed);
    placed.push_back(block);
  }
  std::vector<uint32_t> local(ordered.size(), 0);
  for (size_t i = 0; i < ordered.size(); ++i) {
    uint32_t highest = 0;
    for (const AppointmentBlockData* other : ordered) {
      if (Overlaps(*ordered[i], *other))
        highest = std::max(highest, other->index);
    }
    local[i] = highest + 1;
  }
  for (size_t i = 0; i < ordered.size(); ++i) {
    uint32_t columns = 0;
    for (size_t j = 0; j < ordered.size(); ++j) {
      if (Overlaps(*ordered[i], *ordered[j]))
        columns = std::max(columns, local[j]);
    }
    ordered[i]->columns = columns;
  }
  pb::CalAppointmentBlocks out;
  for (const AppointmentBlockData* block : ordered)
    Emit(*block, &out);
  return out;
}

pb::CalAppointmentBlocks appointmentService2::BuildAppointmentBlocksWithPriority(
    const CPlx_Jvk::GetBusyStatusRsp& reply,
    uint64_t day_start,
    const std::set<uint64_t>& priority_vids) {
  const Blocks blocks = CollectBlocks(reply, day_start, priority_vids);
  std::vector<AppointmentBlockData*> sorted;
  for (const auto& entry : blocks)
    sorted.push_back(entry.second.get());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const AppointmentBlockData* a, const AppointmentBlockData* b) {
                     const bool a_all_day = a->key == kAllDayKey;
                     const bool b_all_day = b->key == kAllDayKey;
                     if (a_all_day != b_all_day)
                       return a_all_day;
                     if (a->priority != b->priority)
                       return a->priority > b->priority;
                     return a->key < b->key;
                   });
  std::vector<const AppointmentBlockData*> placed;
  uint32_t highest = 0;
  for (AppointmentBlockData* block : sorted) {
    block->index = FreeIndex(*block, placed);
    highest = std::max(highest, block->index);
    placed.push_back(block);
  }
  pb::CalAppointmentBlocks out;
  for (AppointmentBlockData* block : sorted) {
    block->columns = highest + 1;
    Emit(*block, &out);
  }
  return out;
}

}  // namespace appointment2
