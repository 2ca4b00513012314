#include "protocol/task/app_version_text.h"

#include <mutex>

namespace network {

namespace {

std::mutex& VersionMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

std::string& VersionText() {
  static std::string* text = new std::string("0.0.99.0000");
  return *text;
}

}  // namespace

void SetAppVersionText(const std::string& version) {
  std::lock_guard<std::mutex> lock(VersionMutex());
  VersionText() = version.empty() ? "0.0.99.0000" : version;
}

std::string GetAppVersionText() {
  std::lock_guard<std::mutex> lock(VersionMutex());
  return VersionText();
}

}  // namespace network
