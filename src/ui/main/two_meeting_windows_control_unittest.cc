// Two programs in one meeting on the family's stand-ins (the demo's own
// machinery, scripts/demo): Ada hosts and sends Bo host controls through
// her stand-ins; Bo's stand-ins hand them to Bo's program as the server's
// meeting messages (conversation record, push, message sync). Bo is told
// when the host closes his microphone and camera, and is asked before the
// host's request opens his microphone.

#include <stdlib.h>

#include <string>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace {

// The text of a file the demo left in |folder|.
std::string ReadDemoFile(const std::string& folder, const std::string& name) {
  QFile file(QString::fromStdString(folder + "/" + name));
  if (!file.open(QIODevice::ReadOnly))
    return std::string();
  return file.readAll().toStdString();
}

TEST(TwoMeetingWindowsControlTest, TheHostsControlsReachTheOtherMember) {
  base::ScopedTempDir shots;
  ASSERT_TRUE(shots.CreateUniqueTempDir());
  const std::string folder = shots.GetPath().value();
  // Ada closes Bo's microphone and camera 12 s after her window opens,
  // then asks him to open the microphone at 20 s; pictures every second.
  const std::string log = folder + "/demo.txt";
  const std::string command =
      std::string("env -u DISPLAY LUMORA_DEMO_SKIP_BUILD=1 LUMORA_WINDOW_GRAB_SECONDS=1 "
                  "LUMORA_DEMO_HOST_CONTROLS=12:4:3:10,20:3:1:10 LUMORA_BUILD_DIR='") +
      LUMORA_BUILD_DIR + "' LUMORA_DEMO_SHOTS='" + folder + "' '" + LUMORA_DEMO_SCRIPT + "' 40 > '" + log +
      "' 2>&1";
  const int status = system(command.c_str());
  const std::string text = ReadDemoFile(folder, "demo.txt");
  ASSERT_EQ(0, status) << text;
  const std::string ada = ReadDemoFile(folder, "ada.log.txt");
  const std::string bo = ReadDemoFile(folder, "bo.log.txt");
  EXPECT_NE(std::string::npos, ada.find("host control answered 0 result_type:1")) << text;
  // The control came from the presenter of this meeting.
  EXPECT_EQ(std::string::npos, bo.find("not the presenter's control of this meeting")) << text;
  EXPECT_NE(std::string::npos, bo.find("PvControlHandler: notice \"The host has disabled video for you\"")) << text;
  EXPECT_NE(std::string::npos, bo.find("MeetingService, ShutdownCamera:")) << text;
  // Opening asks first; nobody answers in the demo, so nothing opens.
  EXPECT_NE(std::string::npos, bo.find("PvControlHandler: asking before opening, control_type:3 subtype:1")) << text;
  EXPECT_EQ(std::string::npos, bo.find("MeetingService, ShutdownMute:")) << text;

  // Bo's pictures, one a second: the notice at the bottom, later the
  // question's box; kept for looking at.
  const QDir dir(QString::fromStdString(folder));
  QDir(QStringLiteral(LUMORA_UI_ARTIFACT_DIR)).mkpath(QStringLiteral("."));
  const QStringList pictures = dir.entryList({QStringLiteral("bo-*.png")}, QDir::Files, QDir::Name);
  ASSERT_GE(pictures.size(), 10) << text;
  for (int i = 0; i < pictures.size(); ++i)
    QFile::copy(dir.filePath(pictures[i]), QString("%1/two_windows_control_%2").arg(LUMORA_UI_ARTIFACT_DIR, pictures[i]));
}

}  // namespace
