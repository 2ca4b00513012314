/*
 * Talks to the X server over a private xcb connection, with each request waiting for its answer
 * before the next. Connect() finds the root window of the default screen and looks up the atoms
 * once; the two public operations then reuse them. SetKeepAbove() sends a message to the root
 * window for the window manager to act on, while WindowTitle() reads properties straight from the
 * window. Errors come back as allocated xcb objects, which are freed here with free().
 */
#include "desktop/x11_window_hints.h"

#include <stdlib.h>
#include <xcb/xcb.h>

#include <cstring>

#include "base/logging.h"

namespace desktop {

namespace {

// Largest title read, in 32-bit units: titles longer than 64 KiB are cut.
constexpr uint32_t kMaxTitleWords = 16 * 1024;

// The 0 for only_if_exists makes the server create a missing atom, so XCB_ATOM_NONE here means
// that the request itself failed.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
  if (!reply)
    return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  free(reply);
  return atom;
}

}  // namespace

// Owns the xcb connection; the atoms stay valid as long as the server runs, so one lookup is
// enough.
struct X11WindowHints::Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t net_wm_state = XCB_ATOM_NONE;
  xcb_atom_t net_wm_state_above = XCB_ATOM_NONE;
  xcb_atom_t net_wm_name = XCB_ATOM_NONE;
  xcb_atom_t utf8_string = XCB_ATOM_NONE;

  // Also cleans up the early returns of Connect(): xcb_connect() returns an object even when it
  // fails, and that too must go through xcb_disconnect().
  ~Connection() {
    if (c)
      xcb_disconnect(c);
  }
};

// static
std::unique_ptr<X11WindowHints> X11WindowHints::Connect(const std::string& display_name) {
  auto connection = std::make_unique<Connection>();
  int screen_number = 0;
  connection->c = xcb_connect(display_name.empty() ? nullptr : display_name.c_str(),
                              &screen_number);
  if (xcb_connection_has_error(connection->c)) {
    LOG(WARNING) << "x11: no X server at \"" << display_name
                 << "\", window stacking hints are not sent";
    return nullptr;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection->c));
  // Steps to the screen the display name asked for: for screen 1 it advances once. With a single
  // screen that step leaves rem at 0, which the check below reports.
  for (int i = 0; i < screen_number && it.rem; ++i)
    xcb_screen_next(&it);
  if (!it.rem) {
    LOG(WARNING) << "x11: screen " << screen_number << " not found";
    return nullptr;
  }
  connection->root = it.data->root;
  connection->net_wm_state = InternAtom(connection->c, "_NET_WM_STATE");
  connection->net_wm_state_above = InternAtom(connection->c, "_NET_WM_STATE_ABOVE");
  connection->net_wm_name = InternAtom(connection->c, "_NET_WM_NAME");
  connection->utf8_string = InternAtom(connection->c, "UTF8_STRING");
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<X11WindowHints>(new X11WindowHints(std::move(connection)));
}

// static
X11WindowHints* X11WindowHints::ForDesktop() {
  static std::unique_ptr<X11WindowHints> desktop_hints;
  // A failed attempt leaves the pointer null, so a later call tries again and logs again.
  if (!desktop_hints)
    desktop_hints = Connect(std::string());
  return desktop_hints.get();
}

X11WindowHints::X11WindowHints(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

X11WindowHints::~X11WindowHints() = default;

bool X11WindowHints::SetKeepAbove(uint32_t window, bool above) {
  if (!window || connection_->net_wm_state == XCB_ATOM_NONE)
    return false;
  // EWMH: a client message to the root window; data are the action (0
  // remove, 1 add), the two properties and the source (1: an application).
  xcb_client_message_event_t event;
  // Clears the unused fields and padding too, since the whole event is sent as raw bytes.
  memset(&event, 0, sizeof(event));
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = connection_->net_wm_state;
  event.data.data32[0] = above ? 1 : 0;
  event.data.data32[1] = connection_->net_wm_state_above;
  event.data.data32[2] = 0;
  event.data.data32[3] = 1;
  // The checked request waits for the server's verdict. True therefore means that the server
  // accepted the event, not that the window manager raised the window. The two substructure masks
  // select the clients listening on the root window, the window manager among them.
  xcb_generic_error_t* error = xcb_request_check(
      connection_->c,
      xcb_send_event_checked(connection_->c, 0, connection_->root,
                             XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                             reinterpret_cast<const char*>(&event)));
  if (error) {
    LOG(WARNING) << "x11: stacking hint for window " << window << " refused, error "
                 << static_cast<int>(error->error_code);
    free(error);
    return false;
  }
  return true;
}

std::string X11WindowHints::WindowTitle(uint32_t window) {
  if (!window)
    return std::string();
  // Tried in order, the UTF-8 title first; an empty result moves on to the older property.
  const xcb_atom_t tries[][2] = {{connection_->net_wm_name, connection_->utf8_string},
                                 {XCB_ATOM_WM_NAME, XCB_ATOM_STRING}};
  for (const auto& t : tries) {
    if (t[0] == XCB_ATOM_NONE)
      continue;
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_->c,
        xcb_get_property(connection_->c, 0, window, t[0], t[1], 0, kMaxTitleWords), &error);
    if (error) {
      // BadWindow: the id names no window (any more).
      free(error);
      free(reply);
      return std::string();
    }
    // No reply and no error, as when the connection has broken: the second property is not tried.
    if (!reply)
      return std::string();
    std::string title;
    // A property that is not set comes back with format 0, and one of another type comes back with
    // no data, so both leave the title empty. With format 8 the length is in bytes; the value has
    // no terminating zero, so the length must be passed.
    if (reply->format == 8)
      title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                   static_cast<size_t>(xcb_get_property_value_length(reply)));
    free(reply);
    if (!title.empty())
      return title;
  }
  return std::string();
}

}  // namespace desktop
