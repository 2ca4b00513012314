// ProfileSettings: an account's settings file and its copy of the account's
// global settings.
//
// The file is "setting.json" in the profile directory. The profile and its
// services keep their own values in it through storage(). The global
// settings are the server's per-user switches and values (push behaviour,
// rest time, star contacts, hidden applications), each a
// CPlx_Jvk::GlobalItem whose one extension has the number of its cmd. Each
// is kept under the decimal text of its cmd ("1038") as the Base64 of the
// serialized item. get_global (command 40) fetches them all; changes are
// staged locally at once and set_global (command 39) sends them.
//
//   lumora::ProfileSettings settings(&profile);      // reads setting.json
//   settings.GetGlobalConfig(base::Bind(&Page::OnFetched, weak));
//   CPlx_Jvk::GlobalBool stop;
//   stop.set_value(false);
//   settings.SetLocalGlobalBool(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH, stop);
//   settings.SetGlobalConfig(base::Bind(&Page::OnSent, weak));  // true once acknowledged
//
// One set_global request is in flight at a time. A SetGlobalConfig call
// meanwhile sends nothing: what is staged meanwhile goes out in a follow-up
// request once the one in flight succeeds, and the call's callback is
// answered with that request's result (false at once when the one in
// flight fails). When the server refuses a request, every key its changes
// touched gets back the text it had before them; changes the server
// acknowledged earlier stay.
//
// Notifications on the calling thread's bus, with this object as source and
// no details: NOTIFICATION_PROFILE_SETTING_CHANGED after every write to the
// file, NOTIFICATION_HIDDEN_APPS_CHANGED when the set of hidden
// applications changes.
//
// Threading: the profile's thread (client thread 0). CGIs run on client
// thread 7 and answer on the thread that sent them; the file is written on
// client thread 7. Answers that arrive after this object is gone are
// dropped.

#ifndef PROFILE_PROFILE_SETTINGS_H_
#define PROFILE_PROFILE_SETTINGS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "base/memory/weak_ptr.h"
#include "profile/observable.h"
#include "profile/staged_upload.h"
#include "protocol/protobuf_src/common.pb.h"

class TypedKeyValueStorage;

namespace CPlx_Jvk {
class CorpConfig;
}

namespace protocol {
class IOContext;
struct SimpleProtocolTask2CallbackTraitsAsync;
template <typename Traits>
class SimpleProtocolTask2;
}  // namespace protocol

namespace lumora {

class ProfileSettings : public base::SupportsWeakPtr<ProfileSettings> {
 public:
  // What the settings take from their account profile. The operations
  // match those of service::ServiceContext, so the profile answers both
  // with one set.
  class Context {
   public:
    // The user record, for the defaults of absent switches.
    virtual const CPlx_Jvk::UserInfo& GetUserInfo() = 0;
    // Its is_open_gap_up lets the CGIs ride the long connection.
    virtual const CPlx_Jvk::CorpConfig& GetCorpConfig() = 0;
    // The account's session and dispatchers, which carry the CGIs.
    virtual protocol::IOContext* GetIOContext() = 0;
    // Where "setting.json" lives; asked once, at construction.
    virtual base::FilePath GetProfilePath() = 0;

   protected:
    ~Context() = default;
  };

  using DoneCallback = base::Callback<void(bool)>;
  using ItemCallback = base::Callback<void(CPlx_Jvk::GlobalItem&)>;
  using ItemObservers = Observable<ItemCallback>;
  template <typename Value>
  using Extension = google::protobuf::internal::ExtensionIdentifier<
      CPlx_Jvk::GlobalItem, google::protobuf::internal::MessageTypeTraits<Value>, 11, false>;

  static const char kFileName[];    // "setting.json"
  static const char kVersionKey[];  // "profile_setting_version"
  static constexpr int32_t kCmdGetGlobal = 40;
  static constexpr int32_t kCmdSetGlobal = 39;
  // A set_global refusal is reported as kSetFailedLimited when the server's
  // result is kServerResultLimited, else as kSetFailed.
  static constexpr int32_t kServerResultLimited = -202002;
  static constexpr int kSetFailedLimited = 217;
  static constexpr int kSetFailed = 1;

  // |context| outlives this object. Reads the file at once.
  explicit ProfileSettings(Context* context);
  ProfileSettings(const ProfileSettings&) = delete;
  ProfileSettings& operator=(const ProfileSettings&) = delete;
  // Writes what is pending.
  ~ProfileSettings();

  // The profile's key-value store; its services keep their keys here too.
  TypedKeyValueStorage* storage() const { return storage_.get(); }

  // Fetches every global item and stores what arrived; |done| gets true
  // after the items are stored, false on any failure (nothing stored).
  void GetGlobalConfig();
  void GetGlobalConfig(const DoneCallback& done);

  // Sends the staged items, the latest value of each command; |done| gets
  // true once the server acknowledged them.
  void SetGlobalConfig();
  void SetGlobalConfig(const DoneCallback& done);

  // The stored value of a command; an absent key gives the command's
  // default, a stored text that does not decode an empty message.
  CPlx_Jvk::GlobalBool GetGlobalBool(const Extension<CPlx_Jvk::GlobalBool>& extension) const;
  CPlx_Jvk::GlobalStarContacts GetGlobalStarContacts(
      const Extension<CPlx_Jvk::GlobalStarContacts>& extension) const;
  CPlx_Jvk::GlobalAppHideId GetGlobalAppHideId(
      const Extension<CPlx_Jvk::GlobalAppHideId>& extension) const;
  // The value of a GlobalBool command whose key is absent.
  bool DefaultGlobalBool(uint32_t cmd) const;

  // Stores the value at once and stages it for the next SetGlobalConfig.
  void SetLocalGlobalBool(const Extension<CPlx_Jvk::GlobalBool>& extension,
                          const CPlx_Jvk::GlobalBool& value);
  void SetLocalGlobalAutoPush(const Extension<CPlx_Jvk::GlobalAutoPush>& extension,
                              const CPlx_Jvk::GlobalAutoPush& value);

  // Store, write and notify.
  void SetIntValue(const std::string& key, int value);
  void SetStringValue(const std::string& key, const std::string& value);

  // Once per profile: a stored "stop app push" becomes the automatic-push
  // setting STOP_PUSH. Writes the version key on every call.
  void MigrateSettingsVersion();

  // Callbacks that see every received or staged item before it is stored.
  const std::shared_ptr<ItemObservers>& observers() const { return observers_; }
  // Drops every registration (the profile unloads).
  void ResetObserver();

  // The account whose absent accept-recommend-by-messenger switch (1045)
  // reads true whatever 1032 says; 0 for none.
  void set_recommend_account_id(uint64_t vid) { recommend_account_id_ = vid; }

 private:
  using CgiTask = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsAsync>;

  // The stored item of |cmd|, or the item that |absent_text| encodes.
  CPlx_Jvk::GlobalItem ReadItem(uint32_t cmd, const std::string& absent_text) const;
  template <typename Value>
  Value ReadExtension(const Extension<Value>& extension, const Value& absent_value) const;
  template <typename Value>
  void StageChange(const Extension<Value>& extension, const Value& value, const Value& absent_value);

  void SendCgi(CgiTask* task);
  void StartSetGlobal();
  void OnGetGlobal(int64_t request_time, const DoneCallback& done, CgiTask* task, int error);
  void OnSetGlobal(CgiTask* task, int error);
  void ReportSetResult(int code, const std::string& message) const;
  void CompareHiddenApps(const CPlx_Jvk::GlobalAppHideId& old_value,
                         const CPlx_Jvk::GlobalAppHideId& new_value);
  void NotifyChanged(int type);

  Context* const context_;
  std::unique_ptr<TypedKeyValueStorage> storage_;
  // The staged changes and the set_global request in flight.
  StagedUpload upload_;
  std::shared_ptr<ItemObservers> observers_;
  uint64_t recommend_account_id_ = 0;
};

}  // namespace lumora

#endif  // PROFILE_PROFILE_SETTINGS_H_
