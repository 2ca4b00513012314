#include "login/login_foreground_flag.h"

#include <atomic>

namespace {

std::atomic<bool> g_login_foreground_flag{true};

}  // namespace

bool GetLoginForegroundFlag() {
  return g_login_foreground_flag;
}

void SetLoginForegroundFlag(bool in_foreground) {
  g_login_foreground_flag = in_foreground;
}
