// Two programs in one room over the loopback engine and the media relay:
// one films with the synthetic camera; the other shows the room in its
// video grid on a private X server, and a grab of that grid must show the
// camera's colour bars in the filming member's tile. Both programs are this
// test binary, run as children.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QVBoxLayout>
#include <QWidget>

#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "camera/synthetic_camera.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/room/lumora_user_info.h"
#include "logic/voiptalk/voip_impl/imeeting/meeting_factory.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_live_con_engine.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_channel_lumora_impl.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_device_lumora_impl.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_render_lumora_impl.h"
#include "logic/voiptalk/voip_impl/voip_common/camera_device_mac_impl.h"
#include "logic/voiptalk/voip_impl/voip_common/private_x_server_test_util.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_video_talk_manager.h"
#include "logic/voiptalk/voip_impl/voip_common/qvx_opengl_view.h"
#include "ui/component/video_render_widget.h"
#include "ui/test/ui_test_util.h"
#include "ui/video/video_test_util.h"
#include "ui/video/zuv_voip_video_item.h"
#include "ui/video/zuv_voip_video_item_list.h"

namespace zuv {
namespace {

// Both children join with these values; a difference between them would put them in different
// rooms.
constexpr uint32_t kRoomId = 4100;
constexpr uint64_t kRoomKey = 4101;
// The members' engine ids, also their vids here: the filming member's
// camera stream is "video-in-31".
constexpr uint32_t kFilmingMember = 31;
constexpr uint32_t kWatchingMember = 32;
constexpr char kGrabName[] = "video_grid_two_programs";

// Keeps the outcome of a join for RoomMember::Join to poll. The remaining callbacks are empty
// because the tests judge the picture itself, not the reports about it.
class JoinWatcher final : public imeeting::IMeetingChannel::ICallback,
                          public imeeting::IMeetingVideoDevice::ICallback {
 public:
  void OnJoinSuccess() override { joined = true; }
  void OnError(int code) override { error = code; }
  void OnReport(const std::string&, uint64_t) override {}
  void OnNetworkState(uint64_t, int) override {}
  void OnReportRecv(const std::string&, uint64_t) override {}
  void OnReportSend(const std::string&) override {}
  void OnReportChannel(const std::string&) override {}
  void OnCameraVideoReceived(uint64_t, const std::string&) override {}
  void OnCameraVideoPaused(uint64_t, const std::string&) override {}
  void OnScreenVideoReceived(uint64_t, const std::string&) override {}
  void OnScreenVideoPaused(uint64_t, const std::string&) override {}
  void OnCameraDeviceChanged(const std::vector<std::string>&) override {}
  // The filming and the watching member, the same two that Join lists in member_ids.
  int GetOnStageMembersCount() override { return 2; }

  bool joined = false;
  int error = 0;
};

// One program's side of the room: the family engine's objects on the
// loopback engine, thread 0 on this test's loop.
class RoomMember {
 public:
  // The loopback maker is installed before the engine objects are created, so that none of them
  // can be built on another engine.
  RoomMember() : ui_thread_(LumoraThread::UI, &loop_) {
    MultiMediaComponent::SetLiveConEngineMaker(loopback::LoopbackEngineMaker());
    engine_ = imeeting::IMeetingFactory::CreateMeetingEngine(imeeting::kMeetingTypeLumora);
  }
  // Leaves the room first, then drops the engine objects, then the engine they share, and takes
  // the maker away last. This happens in the body because watcher_ is declared after engine_ and
  // would otherwise be destroyed while the engine still holds a pointer to it.
  ~RoomMember() {
    if (engine_.channel)
      engine_.channel->Leave();
    engine_ = imeeting::MeetingEngine();
    imeeting::MeetingChannelLumoraImpl::ResetEngineForTesting();
    MultiMediaComponent::SetLiveConEngineMaker(nullptr);
  }

  // Blocks until the engine reports success or an error, or 60 seconds pass; true means joined.
  // The callbacks are set before the engine joins, so an early answer is not lost.
  bool Join(uint16_t relay_port, uint32_t member_id) {
    engine_.channel->Startup(nullptr);
    engine_.channel->SetCallback(&watcher_);
    engine_.video_device->SetCallback(&watcher_);
    imeeting::IMeetingChannel::QdxJoinConfig config;
    config.room_id = kRoomId;
    config.room_key = kRoomKey;
    config.own_member_id = member_id;
    config.member_ids = {static_cast<int32_t>(kFilmingMember), static_cast<int32_t>(kWatchingMember)};
    imeeting::IMeetingChannel::RelayAddress relay;
    relay.ipv4 = 0x7F000001;
    relay.port = relay_port;
    config.relay_addresses.push_back(relay);
    // A refusal at once is final: there is no callback to wait for.
    if (engine_.channel->Join(config) != 0)
      return false;
    return PumpUntil([this] { return watcher_.joined || watcher_.error != 0; }, 60000) && watcher_.joined;
  }

  // Runs thread 0's tasks and Qt's events until |done| or |timeout_ms|.
  bool PumpUntil(const std::function<bool()>& done, int timeout_ms) {
    // The condition is tested before the deadline, so one that already holds returns true without
    // running a task. The deadline is looked at between passes only: a slow |done| can overrun it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      // Two loops share this thread and each has to be driven: the first call runs tasks posted to
      // base's loop, the second delivers Qt's events and paints. The short sleep keeps the wait
      // from taking a whole core.
      base::RunLoop().RunUntilIdle();
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  imeeting::MeetingEngine& engine() { return engine_; }
  // The cast relies on the constructor asking for kMeetingTypeLumora. The engine keeps ownership,
  // so the pointer is good only while this RoomMember lives.
  imeeting::MeetingVideoRenderLumoraImpl* render() {
    return static_cast<imeeting::MeetingVideoRenderLumoraImpl*>(engine_.render.get());
  }

 private:
  // Declared first because ui_thread_ takes its address; destruction runs the other way round, so
  // the loop outlives the thread object.
  base::MessageLoopForIO loop_;
  LumoraThreadImpl ui_thread_;
  imeeting::MeetingEngine engine_;
  JoinWatcher watcher_;
};

// The render views of the tiles come from this program's engine, as the
// meeting service hands them out.
class EngineViewSource final : public VideoRenderWidget::ViewSource {
 public:
  // |render| is borrowed and must outlive this object. Registration is process-wide, so the tiles
  // find this source without being handed it.
  explicit EngineViewSource(imeeting::IMeetingVideoRender* render) : render_(render) {
    VideoRenderWidget::SetViewSourceForTesting(this);
  }
  ~EngineViewSource() override { VideoRenderWidget::SetViewSourceForTesting(nullptr); }
  std::shared_ptr<imeeting::IMeetingVideoRender::VideoRenerView> CreateRenderView(
      const std::string& stream_id) override {
    return render_->CreateRenderView(stream_id);
  }
  void DetroyRenderView(const std::string& stream_id) override { render_->DetroyRenderView(stream_id); }

 private:
  imeeting::IMeetingVideoRender* render_;
};

// How many of the synthetic camera's eight bars a row of |image| shows:
// a bar counts when its colour runs for at least 16 pixels.
int BarsInRow(const QImage& image, int y, int from_x, int to_x) {
  // Holds the longest unbroken run per bar. A row with 20 pixels of bar 2, 10 of bar 5 and 3 of no
  // bar gives longest[2] = 20 and longest[5] = 10, so one bar counts.
  int longest[8] = {};
  int run_bar = -1, run = 0;
  for (int x = from_x; x < to_x; ++x) {
    const QColor colour = image.pixelColor(x, y);
    int match = -1;
    for (int i = 0; i < 8; ++i) {
      const camera::SyntheticBar& bar = camera::kSyntheticBars[i];
      // Each channel may be off by 40, which leaves room for the colour shifts of video coding and
      // scaling. The first bar that fits wins.
      if (std::abs(colour.red() - bar.r) <= 40 && std::abs(colour.green() - bar.g) <= 40 &&
          std::abs(colour.blue() - bar.b) <= 40) {
        match = i;
        break;
      }
    }
    // Pixels without a match form runs of their own under -1. They break a bar's run, so two short
    // stretches of one colour are not added together.
    run = match == run_bar ? run + 1 : 1;
    run_bar = match;
    if (match >= 0)
      longest[match] = std::max(longest[match], run);
  }
  int bars = 0;
  for (int length : longest)
    bars += length >= 16 ? 1 : 0;
  return bars;
}

// Films with the synthetic camera until the watching program is done.
TEST(VideoTwoProgramsChild, DISABLED_FilmingProgram) {
  // The parent test hands over its settings in the environment. The DISABLED_ prefix keeps this
  // half out of an ordinary run, where the variables are not set and the check below would fail.
  const char* port = getenv("VIDEO_RELAY_PORT");
  const char* stop_file = getenv("VIDEO_STOP_FILE");
  ASSERT_TRUE(port && stop_file);
  auto cameras = std::make_shared<camera::SyntheticCaptureDeviceProvider>();
  camera::SyntheticCameraOptions options;
  options.name = "Desk";
  cameras->AddCamera(options);
  // The provider is installed before the member exists and removed after the inner block has
  // destroyed it, so the camera is opened and closed with the provider in place.
  QafVideoTalkManager::sharedInstace()->setCaptureDeviceProvider(cameras);
  {
    RoomMember member;
    static_cast<imeeting::MeetingVideoDeviceLumoraImpl*>(member.engine().video_device.get())
        ->SetCamera(std::make_shared<imeeting::CameraDeviceMacImpl>());
    ASSERT_TRUE(member.Join(static_cast<uint16_t>(atoi(port)), kFilmingMember));
    ASSERT_EQ(0, member.engine().video_device->StartVideo(imeeting::IMeetingVideoDevice::kVideoTypeCamera));
    // The parent searches the output for this word. Output to a pipe is buffered in blocks, hence
    // the flush.
    printf("FILMING\n");
    fflush(stdout);
    // The result is not checked: filming ends the same way whether the stop file appeared or the
    // 90 seconds ran out.
    member.PumpUntil([stop_file] { return access(stop_file, F_OK) == 0; }, 90000);
    member.engine().video_device->StopVideo(imeeting::IMeetingVideoDevice::kVideoTypeCamera);
  }
  QafVideoTalkManager::sharedInstace()->setCaptureDeviceProvider(nullptr);
}

// Shows the room in a video grid on the display it is given and reports
// how many bars a grab of the grid shows in the filming member's tile.
TEST(VideoTwoProgramsChild, DISABLED_WatchingProgram) {
  const char* port = getenv("VIDEO_RELAY_PORT");
  ASSERT_TRUE(port);
  RoomMember member;
  EngineViewSource views(member.render());

  // Declared after |member| and |views|, so the window and its tiles are destroyed first, while
  // the view source and the engine behind it still exist.
  QWidget window;
  window.setStyleSheet("background:#202020;");
  auto* box = new QVBoxLayout(&window);
  box->setContentsMargins(0, 0, 0, 0);
  auto* grid = new ZuvVoipVideoItemList(kMainStyle, true);
  box->addWidget(grid);
  box->addStretch();
  window.resize(640, 400);
  window.show();
  grid->SetListSize(QSize(640, 400));

  // The filming member, joined, on the stage, camera on, with a name the
  // main client would have supplied; its markup must show as typed.
  rapidjson::Document contacts;
  // The name has to be known before the tile is made from the member record, which itself carries
  // only the vid. It is erased again near the end of the test.
  contacts.Parse(R"({"data": {"data": {"contacts": [{"vid": "31", "name": "Desk <b>camera</b>"}]}}})");
  ASSERT_FALSE(contacts.HasParseError());
  ASSERT_EQ(1u, meeting::ParseLumoraUserInfoReply(contacts).size());
  video_test::VideoMemberFields fields;
  fields.vid = kFilmingMember;
  fields.camera = true;
  grid->addMember(video_test::MakeVideoMember(fields));
  ASSERT_EQ(1u, grid->videoItems().size());
  ZuvVoipVideoItem* tile = grid->videoItems().front();
  ASSERT_TRUE(member.Join(static_cast<uint16_t>(atoi(port)), kWatchingMember));

  // MakeVideoMember derives the stream id from the vid, and the tile asks for its view under that
  // id. A null view means the request never reached this program's engine.
  auto* view = qobject_cast<QWidget*>(member.render()->GetView("video-in-" + std::to_string(kFilmingMember)));
  ASSERT_NE(nullptr, view) << "the tile asked for no render view";
  EXPECT_TRUE(tile->form()->render_widget->isAncestorOf(view)) << "the view sits in the tile";
  int bars = 0;
  QImage shot;
  const bool seen = member.PumpUntil(
      [&] {
        // Each pass paints the grid anew into an image. The middle row of the tile is read because
        // it crosses the vertical bars and stays clear of the name at the bottom.
        shot = grid->grab().toImage();
        const QRect area = tile->geometry();
        bars = BarsInRow(shot, area.center().y(), area.left(), area.right());
        return bars == 8;
      },
      60000);
  // Saved before the remaining checks, so a failed run leaves its picture behind too.
  ui_test::SaveGrab(grid, kGrabName);
  meeting::EraseCachedLumoraUserInfo(kFilmingMember);
  // The label holds rich text, so the typed "<b>" has to appear in it as "&lt;b&gt;"; unescaped it
  // would turn part of the name bold.
  EXPECT_TRUE(tile->nameTextView()->text().contains("Desk &lt;b&gt;camera&lt;/b&gt;"));
  printf("BARS %d\n", bars);
  fflush(stdout);
  EXPECT_TRUE(seen) << "the grid does not show the other program's camera";
}

TEST(VideoTwoProgramsTest, TheOtherProgramsCameraShowsInThisProgramsGrid) {
  // Starts the relay, then the filming child, then the watching child, and stops them in an order
  // that lets each report. The relay's port is learned from its first line of output, and the
  // children's results are read from their output and exit state.
  ASSERT_EQ(0, access("/usr/bin/python3", X_OK)) << "the media relay needs /usr/bin/python3";
  imeeting::test::PrivateXServer server(1024, 768);
  ASSERT_TRUE(server.ok()) << "Xvfb did not start";

  QProcess relay;
  relay.setProcessChannelMode(QProcess::SeparateChannels);
  // Port 0 lets the system pick a free one, so parallel runs do not collide. With -u Python does
  // not buffer, and the line naming the port arrives at once.
  relay.start("/usr/bin/python3", QStringList{"-u", LUMORA_MEDIA_RELAY, "--host", "127.0.0.1", "--port", "0"});
  ASSERT_TRUE(relay.waitForStarted(60000));
  QString first_line;
  // Reads whole lines only, as a partial one could end in the middle of the port number.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       first_line.isEmpty() && std::chrono::steady_clock::now() < until;) {
    relay.waitForReadyRead(1000);
    if (relay.canReadLine())
      first_line = QString::fromUtf8(relay.readLine()).trimmed();
  }
  // The port is what follows the last colon: a line ending in ":40123" gives "40123". Without a
  // colon the index is -1 and the test stops here.
  const int colon = first_line.lastIndexOf(':');
  ASSERT_GT(colon, 0) << "the relay named no port: " << first_line.toStdString();
  const QString port = first_line.mid(colon + 1);

  QDir temp = QDir::temp();
  // The process id keeps parallel runs apart. A file left over from an earlier process with the
  // same id would end the filming at once, so it is removed first.
  const QString stop_file =
      temp.filePath(QString("video_two_programs_%1.stop").arg(QCoreApplication::applicationPid()));
  QFile::remove(stop_file);

  QProcessEnvironment base_env = QProcessEnvironment::systemEnvironment();
  base_env.insert("VIDEO_RELAY_PORT", port);
  base_env.insert("VIDEO_STOP_FILE", stop_file);
  QProcess filming;
  QProcessEnvironment filming_env = base_env;
  // The filming child shows no window and needs no display. The watching child gets the private X
  // server and software OpenGL, so its picture does not depend on the machine's graphics hardware.
  filming_env.insert("QT_QPA_PLATFORM", "offscreen");
  filming.setProcessEnvironment(filming_env);
  filming.setProcessChannelMode(QProcess::MergedChannels);
  filming.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=VideoTwoProgramsChild.DISABLED_FilmingProgram"});
  ASSERT_TRUE(filming.waitForStarted(60000));

  QProcess watching;
  QProcessEnvironment watching_env = base_env;
  watching_env.insert("DISPLAY", QString::fromStdString(server.name()));
  watching_env.insert("QT_QPA_PLATFORM", "xcb");
  watching_env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
  watching.setProcessEnvironment(watching_env);
  watching.setProcessChannelMode(QProcess::MergedChannels);
  watching.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests", "--gtest_filter=VideoTwoProgramsChild.DISABLED_WatchingProgram"});
  ASSERT_TRUE(watching.waitForStarted(60000));
  // Longer than the child's own two waits of 60 seconds, for the join and for the bars, so a
  // failing child can still say what it saw.
  const bool watched = watching.waitForFinished(150000);
  const QString watching_out = QString::fromUtf8(watching.readAll());

  // The file's existence is the signal, its content does not matter. It is created even when the
  // watching child timed out, so that the filming child can end by itself.
  QFile stop(stop_file);
  stop.open(QIODevice::WriteOnly);
  stop.close();
  const bool filmed = filming.waitForFinished(120000);
  const QString filming_out = QString::fromUtf8(filming.readAll());
  QFile::remove(stop_file);
  relay.terminate();
  relay.waitForFinished(10000);
  if (!watched)
    watching.kill();
  if (!filmed)
    filming.kill();

  // The assertions wait until the processes are dealt with, because ASSERT returns from the test
  // at once.
  ASSERT_TRUE(watched) << watching_out.toStdString();
  EXPECT_EQ(0, watching.exitCode()) << watching_out.toStdString();
  // A filter that matches no test also exits with 0, so the exit code alone would not prove that
  // the child ran its test.
  EXPECT_TRUE(watching_out.contains("[  PASSED  ] 1 test")) << watching_out.toStdString();
  EXPECT_TRUE(watching_out.contains("BARS 8")) << watching_out.toStdString();
  EXPECT_TRUE(filming_out.contains("FILMING")) << filming_out.toStdString();
  EXPECT_TRUE(filmed) << filming_out.toStdString();
}

}  // namespace
}  // namespace zuv
