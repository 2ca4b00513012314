// 1,000 members added one by one, re-sorted after a change of who speaks,
// and removed one by one, in a voice list (ordered insertion into its flow
// layout) and in the base list (a re-sort after each addition, as the
// video grid does), each beside the plain way of keeping the same records
// in order: a vector re-sorted with std::stable_sort after each change.
// Tiles are bare widgets, so the rows measure the lists' bookkeeping; one
// more row shows the cost of building the real voice tiles. Rounds are
// repeated; the median ratios are printed.
//
//   QT_QPA_PLATFORM=offscreen build/src/ui/component/meeting_ui_tiles_benchmarks

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <QApplication>
#include <QLayout>

#include "base/at_exit.h"
#include "base/logging.h"
#include "base/test/median.h"
#include "ui/component/tiles_test_util.h"
#include "ui/component/voip_item_list.h"
#include "ui/voice/voip_voice_item_list.h"

namespace {

using tiles_test::MemberPtr;
using tiles_test::VoipMemberPtr;

constexpr int kMembers = 1000;
constexpr int kRounds = 9;

bool DropLogLine(int, const char*, int, logging::LogLine&) {
  return true;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using base::test::Median;

// A voice list with bare tiles.
class BareVoiceList final : public zuv::ZuvVoipVoiceItemList {
 public:
  BareVoiceList() : ZuvVoipVoiceItemList(4, zuv::kMainStyle, true) {}

 protected:
  QWidget* createUIMemberItem(const MemberPtr&) override { return new QWidget(this); }
};

// Members in an arbitrary arrival order: a third speaking, various entry
// times, some waiting.
std::vector<VoipMemberPtr> Records() {
  std::vector<VoipMemberPtr> members;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int i = 0; i < kMembers; ++i) {
    tiles_test::Fields fields;
    fields.vid = 10000 + static_cast<uint64_t>(i);
    fields.status = next() % 10 == 0 ? meeting::MemberStatus::kWaiting : meeting::MemberStatus::kInRoom;
    fields.speaking = next() % 3 == 0;
    fields.enter = next() % 500;
    fields.voice = fields.speaking ? next() % 500 : 0;
    fields.stage = 2;
    members.push_back(tiles_test::Member(fields));
  }
  return members;
}

// Who speaks changes: every fifth member toggles the microphone.
void Reshuffle(const std::vector<VoipMemberPtr>& members, int round) {
  for (size_t i = 0; i < members.size(); i += 5) {
    const bool speak = (i / 5 + static_cast<size_t>(round)) % 2 == 0;
    members[i]->group_member.set_conference_ability_flag(speak ? 1 : 2);
    members[i]->group_member.set_open_voice_timestamp(static_cast<uint32_t>(1000 + i));
  }
}

struct Phases {
  double add = 0;
  double reorder = 0;
  double remove = 0;
  double total() const { return add + reorder + remove; }
};

// The floor: the same records kept in order by a plain stable sort after
// each change.
Phases TimePlain(const std::vector<VoipMemberPtr>& records, int round) {
  Phases t;
  std::vector<MemberPtr> sorted;
  sorted.reserve(records.size());
  auto start = std::chrono::steady_clock::now();
  for (const VoipMemberPtr& member : records) {
    sorted.push_back(member);
    std::stable_sort(sorted.begin(), sorted.end(), zuv::compareItems);
  }
  t.add = SecondsSince(start);
  Reshuffle(records, round);
  start = std::chrono::steady_clock::now();
  std::stable_sort(sorted.begin(), sorted.end(), zuv::compareItems);
  t.reorder = SecondsSince(start);
  start = std::chrono::steady_clock::now();
  for (const VoipMemberPtr& member : records) {
    const uint64_t vid = member->Vid();
    sorted.erase(std::find_if(sorted.begin(), sorted.end(),
                              [vid](const MemberPtr& m) { return m->Vid() == vid; }));
  }
  t.remove = SecondsSince(start);
  Reshuffle(records, round + 1);  // back as before
  if (!sorted.empty())
    exit(1);
  return t;
}

template <typename List>
Phases TimeList(const std::vector<VoipMemberPtr>& records, int round) {
  Phases t;
  List list;
  auto start = std::chrono::steady_clock::now();
  for (const VoipMemberPtr& member : records)
    list.addMember(member);
  t.add = SecondsSince(start);
  Reshuffle(records, round);
  start = std::chrono::steady_clock::now();
  list.reloadSortMembers();
  t.reorder = SecondsSince(start);
  start = std::chrono::steady_clock::now();
  for (const VoipMemberPtr& member : records)
    list.removeMember(member);
  t.remove = SecondsSince(start);
  Reshuffle(records, round + 1);
  if (!list.members().empty() || list.itemLayout()->count() != 0)
    exit(1);
  return t;
}

double TimeVoiceTiles(const std::vector<VoipMemberPtr>& records) {
  zuv::ZuvVoipVoiceItemList list(4, zuv::kMainStyle, true);
  const auto start = std::chrono::steady_clock::now();
  for (const VoipMemberPtr& member : records)
    list.addMember(member);
  return SecondsSince(start);
}

void Print(const char* what, const std::vector<double>& ours, const std::vector<double>& plain) {
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size(); ++i)
    ratios.push_back(ours[i] / plain[i]);
  printf("%-40s list %9.3f ms  plain %9.3f ms  median ratio %7.2f\n", what, Median(ours) * 1e3,
         Median(plain) * 1e3, Median(ratios));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  base::AtExitManager at_exit;
  logging::SetLogMessageHandler(&DropLogLine);
  QApplication app(argc, argv);

  const std::vector<VoipMemberPtr> records = Records();
  std::vector<double> plain_add, plain_reorder, plain_remove, plain_total;
  std::vector<double> voice_add, voice_reorder, voice_remove, voice_total;
  std::vector<double> base_add, base_total;
  std::vector<double> tiles;
  for (int round = 0; round < kRounds; ++round) {
    const Phases plain = TimePlain(records, round);
    const Phases voice = TimeList<BareVoiceList>(records, round);
    plain_add.push_back(plain.add);
    plain_reorder.push_back(plain.reorder);
    plain_remove.push_back(plain.remove);
    plain_total.push_back(plain.total());
    voice_add.push_back(voice.add);
    voice_reorder.push_back(voice.reorder);
    voice_remove.push_back(voice.remove);
    voice_total.push_back(voice.total());
    if (round < 3) {
      const Phases base = TimeList<tiles_test::BoxItemList>(records, round);
      base_add.push_back(base.add);
      base_total.push_back(base.total());
    }
    tiles.push_back(TimeVoiceTiles(records));
  }
  printf("%d members, %d rounds\n", kMembers, kRounds);
  Print("voice list: add 1,000 in order", voice_add, plain_add);
  Print("voice list: re-sort after a change", voice_reorder, plain_reorder);
  Print("voice list: remove 1,000", voice_remove, plain_remove);
  Print("voice list: the whole cycle", voice_total, plain_total);
  const std::vector<double> plain_add_3(plain_add.begin(), plain_add.begin() + 3);
  const std::vector<double> plain_total_3(plain_total.begin(), plain_total.begin() + 3);
  Print("base list (re-sort per add): add", base_add, plain_add_3);
  Print("base list (re-sort per add): cycle", base_total, plain_total_3);
  Print("voice list with real tiles: add", tiles, plain_add);
  return 0;
}
