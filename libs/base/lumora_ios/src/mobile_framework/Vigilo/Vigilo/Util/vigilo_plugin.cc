#include "Vigilo/Vigilo/Util/vigilo_plugin.h"

#include <sstream>

#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "base/values.h"

VigiloIssue::VigiloIssue() = default;
VigiloIssue::~VigiloIssue() = default;
VigiloIssue::VigiloIssue(const VigiloIssue& other) = default;
VigiloIssue& VigiloIssue::operator=(const VigiloIssue& other) = default;

std::string VigiloIssue::description() const {
  std::ostringstream text;
  text << "[issueTag : " << issueTag << "] [issueID : " << issueID
       << "] [dataType : " << dataType << "] [reportType : " << reportType << "]";
  return text.str();
}

VigiloPlugin::VigiloPlugin() = default;
VigiloPlugin::~VigiloPlugin() = default;

void VigiloPlugin::start() {
  if (std::shared_ptr<VigiloPluginListenerDelegate> listener = pluginListener())
    listener->onStart(this);
}

void VigiloPlugin::stop() {
  if (std::shared_ptr<VigiloPluginListenerDelegate> listener = pluginListener())
    listener->onStop(this);
}

void VigiloPlugin::destroy() {
  if (std::shared_ptr<VigiloPluginListenerDelegate> listener = pluginListener())
    listener->onDestroy(this);
}

void VigiloPlugin::setupPluginListener(std::weak_ptr<VigiloPluginListenerDelegate> listener) {
  pluginListener_ = std::move(listener);
}

void VigiloPlugin::reportIssue(const VigiloIssue& issue) {
  if (std::shared_ptr<VigiloPluginListenerDelegate> listener = pluginListener())
    listener->onReportIssue(issue);
}

void VigiloPlugin::reportIssueCompleteWithIssue(const VigiloIssue& /*issue*/, bool /*success*/) {
  VIGILO_LOG(kVigiloLogError) << "base class not deal with this";
}

void VigiloPlugin::removeOtherLagIssueFilesForMac() {
  VIGILO_LOG(kVigiloLogError) << "base class not removeOtherLagIssueFilesForMac";
}

std::string VigiloPlugin::getTag() const {
  VIGILO_LOG(kVigiloLogError) << "base class has no tag";
  return std::string();
}
