// zuv::MeetingConfig: the user's meeting settings, kept by the main client
// and mirrored here. The first use fetches them once over IPC; reads answer
// from the local copy (storing the caller's default for a key not known
// yet), and every change is written straight back to the main client. A
// value set or read here before the fetch answered wins over the main
// client's stored one, which is then overwritten.
//
//   zuv::MeetingConfig* config = zuv::MeetingConfig::GetInstance();
//   int level = config->GetIntValue("meeting_facebeauty_level", 20);
//   config->SetBoolValue("meeting_enable_video_mirror", false);
//
// Threading: a mutex guards the copy, so any thread may read and write; in
// the program the users and the IPC replies are on the UI thread. IPC
// requests are sent with the mutex held.

#ifndef UTILS_MEETING_CONFIG_MEETING_CONFIG_H_
#define UTILS_MEETING_CONFIG_MEETING_CONFIG_H_

#include <memory>

#include <QMap>
#include <QMutex>
#include <QString>
#include <QVariant>

#include "base/memory/weak_ptr.h"
#include "rapidjson/document.h"
#include "utils/meeting_utils/json_utils.h"

namespace base {
template <typename T>
struct DefaultSingletonTraits;
}

namespace zuv {

extern const char kMeetingFaceBeautyLevelKey[];    // "meeting_facebeauty_level"
extern const char kMeetingEnableVideoMirrorKey[];  // "meeting_enable_video_mirror"

class MeetingConfig : public base::SupportsWeakPtr<MeetingConfig> {
 public:
  // Made on first use, destroyed at exit; making it starts the fetch.
  static MeetingConfig* GetInstance();

  virtual ~MeetingConfig();

  MeetingConfig(const MeetingConfig&) = delete;
  MeetingConfig& operator=(const MeetingConfig&) = delete;

  void Init();
  // Sends the fetch, once.
  void InitConfig();

  int GetIntValue(const QString& key, int default_value);
  bool GetBoolValue(const QString& key, bool default_value);

  void SetIntegerValue(const QString& key, int value);
  void SetStringValue(const QString& key, const QString& value);
  void SetBoolValue(const QString& key, bool value);
  // Values of other types than bool, int, double and string are kept here
  // but not sent.
  void SetMeetingConfig(const QString& key, const QVariant& value);

  // Sends every value; called with the mutex held.
  void WriteMeetingConfigByIPC();

  // Adds |value| to |data| as a JSON boolean, integer, number or string.
  // False, adding nothing, for a null object, an empty key, an invalid value
  // or a value of any other type.
  static bool AddVariantData(const std::shared_ptr<lumora::json::JsonObject>& data,
                             const QString& key,
                             const QVariant& value);

 protected:
  MeetingConfig();

 private:
  friend struct base::DefaultSingletonTraits<MeetingConfig>;

  void OnFetchReply(std::shared_ptr<rapidjson::Document> reply);
  // Stores |value| and sends the one key; nothing when it is unchanged.
  void SetAndSend(const QString& key, const QVariant& value);

  QMutex lock_;
  QMap<QString, QVariant> values_;
  bool initialised_ = false;
  bool requested_ = false;
};

}  // namespace zuv

#endif  // UTILS_MEETING_CONFIG_MEETING_CONFIG_H_
