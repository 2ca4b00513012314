/*
 * Holds one builder and walks its plugin set to start, stop or look up plugins by tag; issue
 * confirmations and the removal of other lag files go through that tag lookup. Questions about the
 * previous run are forwarded to static methods of the reboot analyzer, so their answers do not
 * depend on a builder. Without a builder, the plugin walks run over an empty set and lookups
 * return null.
 */
#include "Vigilo/Vigilo/Util/vigilo.h"

#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "Vigilo/Vigilo/Util/vigilo_app_reboot_analyzer.h"

// The crash and stall plugin's tag, for removeOtherLagIssueFilesForMac.
namespace {
constexpr char kCrashBlockPluginTag[] = "VigiloCrashBlock";
}  // namespace

void VigiloBuilder::addPlugin(std::shared_ptr<VigiloPlugin> plugin) {
  if (!plugin) {
    VIGILO_LOG(kVigiloLogError) << "plugin is nil";
    return;
  }
  // The set compares pointers, so adding the same plugin twice keeps one entry.
  plugins_.insert(std::move(plugin));
}

Vigilo* Vigilo::sharedInstance() {
  // The analysis runs inside the static's initialiser, so it happens once and ends before any
  // caller gets the pointer; code reached from it must not call sharedInstance() again.
  static Vigilo* const vigilo = [] {
    Vigilo* made = new Vigilo();
    VigiloAppRebootAnalyzer::installAppRebootAnalyzer();
    VigiloAppRebootAnalyzer::checkRebootType();
    return made;
  }();
  return vigilo;
}

std::unique_ptr<Vigilo> Vigilo::CreateForTesting() {
  return std::unique_ptr<Vigilo>(new Vigilo());
}

void Vigilo::addVigiloBuilder(std::shared_ptr<VigiloBuilder> builder) {
  builder_ = std::move(builder);
  if (!builder_)
    return;
  // A plugin added to the builder after this loop gets no listener from here.
  for (const std::shared_ptr<VigiloPlugin>& plugin : builder_->getPlugins())
    plugin->setupPluginListener(builder_->pluginListener());
}

void Vigilo::startPlugins() {
  for (const std::shared_ptr<VigiloPlugin>& plugin : getPlugins())
    plugin->start();
}

void Vigilo::stopPlugins() {
  for (const std::shared_ptr<VigiloPlugin>& plugin : getPlugins())
    plugin->stop();
}

VigiloBuilder::PluginSet Vigilo::getPlugins() const {
  return builder_ ? builder_->getPlugins() : VigiloBuilder::PluginSet();
}

std::shared_ptr<VigiloPlugin> Vigilo::getPluginWithTag(const std::string& tag) const {
  // Set order is unspecified, so tags must be unique for a predictable result.
  for (const std::shared_ptr<VigiloPlugin>& plugin : getPlugins()) {
    if (plugin->getTag() == tag)
      return plugin;
  }
  VIGILO_LOG(kVigiloLogError) << "Plugin[" << tag << "] does not be inited.";
  return nullptr;
}

void Vigilo::reportIssueComplete(const VigiloIssue& issue, bool success) {
  VIGILO_LOG(kVigiloLogInfo) << "report issue complete: " << issue.description()
                             << ", success: " << (success ? 1 : 0);
  if (std::shared_ptr<VigiloPlugin> plugin = getPluginWithTag(issue.issueTag))
    plugin->reportIssueCompleteWithIssue(issue, success);
}

void Vigilo::removeOtherLagIssueFilesForMac() {
  VIGILO_LOG(kVigiloLogInfo) << "removeOtherLagIssueFilesForMac";
  if (std::shared_ptr<VigiloPlugin> plugin = getPluginWithTag(kCrashBlockPluginTag))
    plugin->removeOtherLagIssueFilesForMac();
}

uint64_t Vigilo::lastRebootType() const {
  return VigiloAppRebootAnalyzer::lastRebootType();
}

uint64_t Vigilo::appLaunchTime() const {
  return VigiloAppRebootAnalyzer::appLaunchTime();
}

uint64_t Vigilo::lastAppLaunchTime() const {
  return VigiloAppRebootAnalyzer::lastAppLaunchTime();
}

void Vigilo::setUserScene(const std::string& scene) {
  VigiloAppRebootAnalyzer::setUserScene(scene);
}

std::string Vigilo::userSceneOfLastRun() const {
  return VigiloAppRebootAnalyzer::userSceneOfLastRun();
}
