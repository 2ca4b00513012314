// Vigilo: the monitor framework's entry. The owner assembles its plugins in
// a VigiloBuilder, hands the builder over, starts the plugins it wants and
// confirms every issue it received:
//
//   auto builder = std::make_shared<VigiloBuilder>();
//   builder->setPluginListener(owner);            // weak
//   builder->addPlugin(crash_plugin);
//   Vigilo::sharedInstance()->addVigiloBuilder(builder);
//   crash_plugin->start();
//   ...
//   Vigilo::sharedInstance()->reportIssueComplete(issue, /*success=*/true);
//
// The first use of Vigilo analyses how the previous run ended (the last-run
// analyzer), before any builder is handed over.
//
// Threading: sharedInstance() is safe from any thread; the builder is
// handed over once, on the main thread, before plugins are used from other
// threads. reportIssueComplete runs on the caller's thread; the plugins
// move their own work to their queues.

#ifndef VIGILO_VIGILO_UTIL_VIGILO_H_
#define VIGILO_VIGILO_UTIL_VIGILO_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "Vigilo/Vigilo/Util/vigilo_plugin.h"

class VigiloBuilder final {
 public:
  using PluginSet = std::unordered_set<std::shared_ptr<VigiloPlugin>>;

  VigiloBuilder() = default;
  VigiloBuilder(const VigiloBuilder&) = delete;
  VigiloBuilder& operator=(const VigiloBuilder&) = delete;

  // A null plugin is not added ("plugin is nil").
  void addPlugin(std::shared_ptr<VigiloPlugin> plugin);
  const PluginSet& getPlugins() const { return plugins_; }
  std::weak_ptr<VigiloPluginListenerDelegate> pluginListener() const { return pluginListener_; }
  void setPluginListener(std::weak_ptr<VigiloPluginListenerDelegate> listener) {
    pluginListener_ = std::move(listener);
  }

 private:
  std::weak_ptr<VigiloPluginListenerDelegate> pluginListener_;
  PluginSet plugins_;
};

class Vigilo final {
 public:
  // Made at the first call: installs the last-run analyzer and decides the
  // last run's reboot type.
  static Vigilo* sharedInstance();

  Vigilo(const Vigilo&) = delete;
  Vigilo& operator=(const Vigilo&) = delete;

  // Keeps |builder| (replacing an earlier one) and gives each of its
  // plugins the builder's listener.
  void addVigiloBuilder(std::shared_ptr<VigiloBuilder> builder);
  void startPlugins();
  void stopPlugins();
  VigiloBuilder::PluginSet getPlugins() const;
  // The first plugin whose tag is |tag|; null (and an error line) when none.
  std::shared_ptr<VigiloPlugin> getPluginWithTag(const std::string& tag) const;
  // The owner's confirmation of |issue|, passed to its plugin.
  void reportIssueComplete(const VigiloIssue& issue, bool success);
  void removeOtherLagIssueFilesForMac();

  // The last-run analyzer's answers.
  uint64_t lastRebootType() const;
  uint64_t appLaunchTime() const;
  uint64_t lastAppLaunchTime() const;
  void setUserScene(const std::string& scene);
  std::string userSceneOfLastRun() const;

  // Tests: a framework that runs no analysis, made and owned by the test.
  static std::unique_ptr<Vigilo> CreateForTesting();

 private:
  Vigilo() = default;

  std::shared_ptr<VigiloBuilder> builder_;
};

#endif  // VIGILO_VIGILO_UTIL_VIGILO_H_
