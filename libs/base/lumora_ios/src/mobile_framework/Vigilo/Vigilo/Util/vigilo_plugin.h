// The monitor framework's plugins and what they hand out.
//
// A plugin (VigiloPlugin subclass) watches one thing and hands its findings
// to the owner's listener as VigiloIssue records; the owner handles an
// issue (uploads it) and confirms it through Vigilo::reportIssueComplete,
// which finds the plugin by the issue's tag. Two plugins exist: the crash
// and stall plugin (CrzCrashBlockMonitorPlugin) and the memory statistics
// plugin.
//
//   auto plugin = std::make_shared<CrzCrashBlockMonitorPlugin>();
//   plugin->setupPluginListener(listener);   // weak
//   plugin->start();                          // listener->onStart(plugin)
//
// The listener is held weakly; its optional operations do nothing unless
// it overrides them.

#ifndef VIGILO_VIGILO_UTIL_VIGILO_PLUGIN_H_
#define VIGILO_VIGILO_UTIL_VIGILO_PLUGIN_H_

#include <cstdint>
#include <memory>
#include <string>

namespace base {
class DictionaryValue;
}  // namespace base

// One finding handed to the listener.
struct VigiloIssue {
  VigiloIssue();
  ~VigiloIssue();
  VigiloIssue(const VigiloIssue& other);
  VigiloIssue& operator=(const VigiloIssue& other);

  // "[issueTag : <tag>] [issueID : <id>] [dataType : <n>] [reportType : <n>]"
  std::string description() const;

  int32_t reportType = 0;  // the crash and stall plugin: 1 crash, 2 stall
  std::string issueTag;
  std::string issueID;
  uint64_t dataType = 0;  // 1: the bytes are in issueData
  std::string filePath;
  std::shared_ptr<const std::string> issueData;
  std::shared_ptr<const base::DictionaryValue> customInfo;
};

// The plugins' settings; each plugin derives its own.
class VigiloPluginConfig {
 public:
  virtual ~VigiloPluginConfig() = default;
};

class VigiloPlugin;

class VigiloPluginListenerDelegate {
 public:
  virtual void onReportIssue(const VigiloIssue& issue) = 0;
  // Optional.
  virtual void onInit(VigiloPlugin* plugin) {}
  virtual void onStart(VigiloPlugin* plugin) {}
  virtual void onStop(VigiloPlugin* plugin) {}
  virtual void onDestroy(VigiloPlugin* plugin) {}

 protected:
  virtual ~VigiloPluginListenerDelegate() = default;
};

// The interface of a plugin; each plugin class also has a static Tag().
class VigiloPluginProtocol {
 public:
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void destroy() = 0;
  virtual void setupPluginListener(std::weak_ptr<VigiloPluginListenerDelegate> listener) = 0;
  virtual void reportIssue(const VigiloIssue& issue) = 0;
  virtual void reportIssueCompleteWithIssue(const VigiloIssue& issue, bool success) = 0;
  virtual void removeOtherLagIssueFilesForMac() = 0;
  // The tag of the plugin's class.
  virtual std::string getTag() const = 0;

 protected:
  virtual ~VigiloPluginProtocol() = default;
};

class VigiloPlugin : public VigiloPluginProtocol {
 public:
  VigiloPlugin();
  ~VigiloPlugin() override;
  VigiloPlugin(const VigiloPlugin&) = delete;
  VigiloPlugin& operator=(const VigiloPlugin&) = delete;

  void start() override;
  void stop() override;
  void destroy() override;
  void setupPluginListener(std::weak_ptr<VigiloPluginListenerDelegate> listener) override;
  // Calls the listener's onReportIssue on the calling thread.
  void reportIssue(const VigiloIssue& issue) override;
  void reportIssueCompleteWithIssue(const VigiloIssue& issue, bool success) override;
  void removeOtherLagIssueFilesForMac() override;
  // Logs "base class has no tag" and returns "".
  std::string getTag() const override;

  void setPluginConfig(std::shared_ptr<VigiloPluginConfig> config) { pluginConfig_ = std::move(config); }
  const std::shared_ptr<VigiloPluginConfig>& pluginConfig() const { return pluginConfig_; }
  std::shared_ptr<VigiloPluginListenerDelegate> pluginListener() const { return pluginListener_.lock(); }

 private:
  std::shared_ptr<VigiloPluginConfig> pluginConfig_;
  std::weak_ptr<VigiloPluginListenerDelegate> pluginListener_;
};

#endif  // VIGILO_VIGILO_UTIL_VIGILO_PLUGIN_H_
