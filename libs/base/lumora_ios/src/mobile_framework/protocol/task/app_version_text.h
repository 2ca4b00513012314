// The application's version text, which every framework CGI head carries
// (app_version). The shell knows the version and sets it once at start-up,
// before the first task; the framework cannot read the shell's build
// constants itself.
//
//   network::SetAppVersionText(zuv::FullVersionFrom(short_version, build));
//   head.set_app_version(network::GetAppVersionText());
//
// "0.0.99.0000" until set, the text a build without version keys reports.
//
// Threading: any thread; the text is guarded by a lock.

#ifndef PROTOCOL_TASK_APP_VERSION_TEXT_H_
#define PROTOCOL_TASK_APP_VERSION_TEXT_H_

#include <string>

namespace network {

void SetAppVersionText(const std::string& version);
std::string GetAppVersionText();

}  // namespace network

#endif  // PROTOCOL_TASK_APP_VERSION_TEXT_H_
