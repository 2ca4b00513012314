// 1,000 members rebuilt and sorted by the member list's data source (the
// rows of the member management window, pinyin sort names included),
// beside the floor: the same rows copied and sorted by a precomputed key.
// A rebuild runs on the UI thread, so it should stay within one frame
// (16 ms). Rounds are repeated; the medians and their ratio are printed.
//
//   QT_QPA_PLATFORM=offscreen build/src/ui/member_mgr/meeting_ui_member_mgr_benchmarks

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>

#include "base/at_exit.h"
#include "base/logging.h"
#include "base/test/median.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/member_mgr/zuv_member_list_datasource.h"

namespace {

constexpr int kMembers = 1000;
constexpr int kRounds = 15;

bool DropLogLine(int, const char*, int, logging::LogLine&) {
  return true;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

using base::test::Median;

// The fixture's meeting service with a logged-in account, outside a test.
class Bench final : public meeting_ui_test::MeetingServiceFixture {
 public:
  void TestBody() override {}

  void Run() {
    // Members with Chinese and Latin names, some inside, some invited, some
    // with camera or microphone on.
    std::string contacts = "[";
    const char* syllables[] = {"王", "李", "张", "刘", "陈", "杨", "Anna", "Bob", "zoe", "9x"};
    auto record = live();
    record->members.clear();
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) & 0x7fff;
    };
    for (int i = 0; i < kMembers; ++i) {
      meeting_ui_test::MemberFields fields;
      fields.vid = 10000 + static_cast<uint64_t>(i);
      fields.status = next() % 8 == 0 ? meeting::MemberStatus::kWaiting : meeting::MemberStatus::kInRoom;
      fields.stage = next() % 3;
      fields.enter_time = next() % 500;
      record->members[fields.vid] = meeting_ui_test::MakeMember(fields);
      contacts += std::string(i ? "," : "") + R"({"vid": ")" + std::to_string(fields.vid) + R"(", "name": ")" +
                  syllables[next() % 10] + syllables[next() % 10] + std::to_string(i) + "\"}";
    }
    contacts += "]";
    SupplyUserInfo(contacts);
    auto controller = std::make_shared<zuv::MainController>(record);
    zuv::ZuvMemberListDatasource source(controller);

    std::vector<double> rebuild;
    std::vector<double> sorting;
    std::vector<double> floor;
    for (int round = 0; round < kRounds; ++round) {
      auto start = std::chrono::steady_clock::now();
      source.reloadData();
      rebuild.push_back(MillisecondsSince(start));

      // The sort alone, of the rows in reverse.
      const std::vector<zuv::ZuvMemberListItem>& items = source.getItems();
      std::vector<zuv::ZuvMemberListItem> reversed(items.rbegin(), items.rend());
      start = std::chrono::steady_clock::now();
      zuv::ZuvMemberListDatasource::sortItems(reversed);
      sorting.push_back(MillisecondsSince(start));

      // The floor: the same rows, keys read once, sorted plainly.
      start = std::chrono::steady_clock::now();
      std::vector<std::tuple<int, QString, uint32_t, uint64_t>> keys;
      keys.reserve(items.size());
      for (const zuv::ZuvMemberListItem& item : items) {
        if (item.member)
          keys.emplace_back(0, item.sortName, item.member->EnterTime(), item.member->Vid());
      }
      std::sort(keys.begin(), keys.end());
      floor.push_back(MillisecondsSince(start));
    }
    const double ours = Median(rebuild);
    const double plain = Median(floor);
    std::printf("member list rebuild of %d members: median %.3f ms (goal 16 ms), floor %.3f ms, ratio %.1f\n",
                kMembers, ours, plain, plain > 0 ? ours / plain : 0.0);
    std::printf("of which the sort of the rows alone: median %.3f ms\n", Median(sorting));
    std::printf("rows %zu, in the meeting %d, not in it %d\n", source.getItems().size(), source.getJoinedCount(),
                source.getUnjoinCount());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  base::AtExitManager at_exit;
  QApplication app(argc, argv);
  logging::SetLogMessageHandler(&DropLogLine);
  Bench bench;
  bench.Run();
  return 0;
}
