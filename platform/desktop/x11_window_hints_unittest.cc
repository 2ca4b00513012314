#include "desktop/x11_window_hints.h"

#include <stdlib.h>
#include <xcb/xcb.h>

#include <cstring>

#include <QStandardPaths>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/test/peer_process.h"
#include "gtest/gtest.h"

namespace {

// A private X server (Xvfb) on a display number it picks itself, so that
// parallel runs and other servers on the machine never meet.
class PrivateXServer {
 public:
  PrivateXServer() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) {
      error_ = "Xvfb is not installed (scripts/setup installs xvfb)";
      return;
    }
    if (!dir_.CreateUniqueTempDir()) {
      error_ = "no temporary folder";
      return;
    }
    // -displayfd 1: the server writes its display number to standard output
    // once it is ready for clients.
    const base::FilePath log = dir_.GetPath().Append("xvfb.log");
    int display = -1;
    if (base::test::StartPeerProgram(
            &process_,
            {xvfb.toStdString(), "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"},
            log.value(),
            [&] {
              std::string text;
              display = base::ReadFileToString(log, &text) ? base::test::DisplayNumberLine(text) : -1;
              return display >= 0;
            },
            &error_)) {
      name_ = ":" + std::to_string(display);
    }
  }
  std::string name() const { return name_; }
  const std::string& error() const { return error_; }

 private:
  base::ScopedTempDir dir_;
  base::test::ChildProcess process_;
  std::string name_;
  std::string error_;
};

// A plain window with a title, made over a connection of the test's own.
uint32_t MakeWindow(xcb_connection_t* c, const char* net_title, const char* wm_title) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 50, 50, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t a = r->atom;
    free(r);
    return a;
  };
  if (net_title)
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"),
                        atom("UTF8_STRING"), 8, static_cast<uint32_t>(strlen(net_title)),
                        net_title);
  if (wm_title)
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(strlen(wm_title)), wm_title);
  xcb_map_window(c, window);
  // A round trip: requests of two connections are not ordered, so the
  // server must have taken these before the other connection asks.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return window;
}

TEST(X11WindowHintsTest, NoServerGivesNoObject) {
  EXPECT_EQ(desktop::X11WindowHints::Connect(":250"), nullptr);
}

TEST(X11WindowHintsTest, TitlesAndStackingRequestsOnARealServer) {
  PrivateXServer server;
  ASSERT_FALSE(server.name().empty()) << server.error();
  auto hints = desktop::X11WindowHints::Connect(server.name());
  ASSERT_NE(hints, nullptr);
  xcb_connection_t* c = xcb_connect(server.name().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(c), 0);
  const uint32_t utf8 = MakeWindow(c, "Réunion d'équipe", "ignored");
  const uint32_t latin = MakeWindow(c, nullptr, "Weekly planning");
  const uint32_t untitled = MakeWindow(c, nullptr, nullptr);

  EXPECT_EQ(hints->WindowTitle(utf8), "Réunion d'équipe");
  EXPECT_EQ(hints->WindowTitle(latin), "Weekly planning");
  EXPECT_EQ(hints->WindowTitle(untitled), "");
  // An id the server does not know is an answer, not the end of the process.
  EXPECT_EQ(hints->WindowTitle(0x7ffffff), "");
  EXPECT_EQ(hints->WindowTitle(0), "");

  EXPECT_TRUE(hints->SetKeepAbove(utf8, true));
  EXPECT_TRUE(hints->SetKeepAbove(utf8, false));
  EXPECT_FALSE(hints->SetKeepAbove(0, true));
  xcb_disconnect(c);
}

}  // namespace
