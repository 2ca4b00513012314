// The sibling product's AV SDK as this program calls it: static functions
// grouped by area, listener lists per area, and a render view widget.
// There is no such SDK on Linux; this library is a stand-in that keeps the
// state the calls set, answers from it, and lets a test play the SDK's
// side through the `pql::fake` functions (the events the SDK would send go
// to the registered listeners).
//
//   pql::Stream::Audio::Listener::Add(&adapter);
//   pql::Stream::Audio::Start("audio-out", true, nullptr);
//   pql::fake::TakeCalls();   // {"Stream::Audio::Start audio-out 1"}
//
// Integer results pass back unchanged to the caller.
//
// Threading: any thread; one lock guards the state. Listener calls made by
// the fake functions run on the caller's thread.

#ifndef AV_SDK_AV_SDK_H_
#define AV_SDK_AV_SDK_H_

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include <QWidget>

namespace pql {

// A list of listeners of one interface.
template <typename Interface>
class ListenerList {
 public:
  static void Add(Interface* listener);
  static void Remove(Interface* listener);
  // A copy, so a listener may remove itself while it is called.
  static std::vector<Interface*> Listeners();
};

class Context {
 public:
  using ExternalLog = int (*)(int level, const char* text, unsigned length);

  class Listener {
   public:
    class Interface {
     public:
      virtual ~Interface() = default;
      virtual void OnReserved() {}
      virtual void OnTips(const std::map<std::string, std::string>& tips) { (void)tips; }
    };
    static void Add(Interface* listener) { ListenerList<Interface>::Add(listener); }
    static void Remove(Interface* listener) { ListenerList<Interface>::Remove(listener); }
  };

  // Null removes the sink.
  static void SetPqlExternalLog(ExternalLog log);
  static void SetVexilLogPath(const std::string& path);
  static void SetVexilRnnPath(const std::string& path);
  static void SetKznPath(const std::string& path);
  static void SetTavoConfigPath(const std::string& path);
  static void SetSwitch(int key, bool on);
  static void SetWorkerMode(bool on);
  static void SetVexilFeatureSwitches(uint64_t switches);
  static void SetVexilProxy(int kind,
                            const std::string& host,
                            int port,
                            const std::string& user,
                            const std::string& password);
  static int StartUp();
  static void ShutDown();
};

struct AVSyncParam {
  bool enabled;
  int32_t low;
  int32_t high;
};

class Channel {
 public:
  class Listener {
   public:
    class Interface {
     public:
      virtual ~Interface() = default;
      virtual void OnConnecting(const std::string& id) { (void)id; }
      virtual void OnConnected(const std::string& id) { (void)id; }
      virtual void OnDisconnected(const std::string& id, int code, const std::string& text) {
        (void)id;
        (void)code;
        (void)text;
      }
      virtual void OnReportFinished(const std::string& id) { (void)id; }
    };
    static void Add(Interface* listener) { ListenerList<Interface>::Add(listener); }
    static void Remove(Interface* listener) { ListenerList<Interface>::Remove(listener); }
  };

  static int Join(uint64_t creator_app_id,
                  uint64_t own_user_id,
                  uint64_t room_id,
                  const std::string& app_identifier,
                  const uint8_t* token,
                  uint64_t token_length,
                  int token_type,
                  const std::string& open_id,
                  bool encryption,
                  const std::string& access_url,
                  const std::string& command_app,
                  const std::string& command_info,
                  const AVSyncParam& sync);
  static int Leave();
  static std::string GetErrMsg();
};

class Stream {
 public:
  // Stream states of GetState.
  static constexpr int kStopped = 1;
  static constexpr int kRunning = 2;

  class Audio {
   public:
    class Listener {
     public:
      class Interface {
       public:
        virtual ~Interface() = default;
        virtual void OnUpAudioStream(const char* id, bool start) { (void)id, (void)start; }
        virtual void OnDownAudioStream(const char* id, uint64_t member, bool start) {
          (void)id, (void)member, (void)start;
        }
        virtual void OnAudioStreamUpdate(const char* id, uint64_t member, int state, int extra) {
          (void)id, (void)member, (void)state, (void)extra;
        }
        virtual void OnAudioVolumeUpdate(const char* id, uint64_t member, int volume) {
          (void)id, (void)member, (void)volume;
        }
        virtual void OnAudioFrame(const char* id) { (void)id; }
        virtual void OnSelfNoisy(bool noisy) { (void)noisy; }
      };
      static void Add(Interface* listener) { ListenerList<Interface>::Add(listener); }
      static void Remove(Interface* listener) { ListenerList<Interface>::Remove(listener); }
    };
    static int Start(const std::string& id, bool start, void* extra);
    static int GetState(const std::string& id);
  };

  class Video {
   public:
    class Listener {
     public:
      class Interface {
       public:
        virtual ~Interface() = default;
        virtual void OnUpVideoStream(const char* id, bool add) { (void)id, (void)add; }
        virtual void OnDownVideoStream(const char* id, uint64_t member, bool add) {
          (void)id, (void)member, (void)add;
        }
        virtual void OnVideoStreamUpdate(const char* id, uint64_t member, int state) {
          (void)id, (void)member, (void)state;
        }
        virtual void OnVideoStreamFrame(const char* id) { (void)id; }
        virtual void OnReserved() {}
        virtual void OnVideoStreamLayer(const char* id, int layer) { (void)id, (void)layer; }
        virtual void OnVideoOutSourceChanged(const char* id) { (void)id; }
        virtual void OnVideoOutAdd(const char* id) { (void)id; }
        virtual void OnVideoStreamPause(const char* id, bool pause) { (void)id, (void)pause; }
      };
      static void Add(Interface* listener) { ListenerList<Interface>::Add(listener); }
      static void Remove(Interface* listener) { ListenerList<Interface>::Remove(listener); }
    };
    static int Start(const std::string& id, bool start);
    static int Request(const std::string& id, bool request, int size_type);
    static int GetState(const std::string& id);
  };

  class Network {
   public:
    class Listener {
     public:
      class Interface {
       public:
        virtual ~Interface() = default;
        virtual void OnNetworkState(const char* id, uint64_t member, int state) {
          (void)id, (void)member, (void)state;
        }
        virtual void OnStreamActive(const char* id, bool active) { (void)id, (void)active; }
        virtual void OnNetRtt(int milliseconds) { (void)milliseconds; }
      };
      static void Add(Interface* listener) { ListenerList<Interface>::Add(listener); }
      static void Remove(Interface* listener) { ListenerList<Interface>::Remove(listener); }
    };
  };
};

class Device {
 public:
  class Audio {
   public:
    class Listener {
     public:
      class Interface {
       public:
        virtual ~Interface() = default;
        virtual void OnAddMic(const char* name, bool added) { (void)name, (void)added; }
        virtual void OnAddSpeaker(const char* name, bool added) { (void)name, (void)added; }
        virtual void OnMicHowling(bool on) { (void)on; }
        virtual void OnSpeakerHowling(bool on) { (void)on; }
        virtual void OnMicDefaultDeviceChanged(const char* name, int kind) {
          (void)name, (void)kind;
        }
        virtual void OnSpeakerDefaultDeviceChanged(const char* name, int kind) {
          (void)name, (void)kind;
        }
        virtual void OnLeakyEcho(bool on) { (void)on; }
        virtual void OnBigBreak(int milliseconds) { (void)milliseconds; }
      };
      static void Add(Interface* listener) { ListenerList<Interface>::Add(listener); }
      static void Remove(Interface* listener) { ListenerList<Interface>::Remove(listener); }
    };
    static std::vector<std::string> GetMicList();
    static std::vector<std::string> GetSpeakerList();
    static int SelectMic(const std::string& name);
    static int SelectSpeaker(const std::string& name);
    static int SetSpeakerMode(bool mode);
    // Non-zero when done.
    static int SetSpeakerVolume(const char* name, unsigned volume);
    static int EnableSpeaker(bool on);
    static int EnableAutoUseMeidaMode(bool on);
    static int EnableShareScreenAudio(bool on);
  };

  class Video {
   public:
    class Listener {
     public:
      class Interface {
       public:
        virtual ~Interface() = default;
        virtual void OnAddCamera(const char* name, bool added) { (void)name, (void)added; }
        virtual void OnAddMonitor(const char* name, bool added) { (void)name, (void)added; }
        virtual void OnCameraUpdate(const char* name) { (void)name; }
        virtual void OnCameraActive(const char* name, bool active) { (void)name, (void)active; }
        virtual void OnReserved1() {}
        virtual void OnCameraPreview(const char* name, bool on) { (void)name, (void)on; }
        virtual void OnReserved2() {}
        virtual void OnMonitorUpdate(const char* name) { (void)name; }
      };
      static void Add(Interface* listener) { ListenerList<Interface>::Add(listener); }
      static void Remove(Interface* listener) { ListenerList<Interface>::Remove(listener); }
    };
    static std::vector<std::string> GetCameraList();
    static std::vector<std::string> GetMonitorList();
    static std::string GetSelectedCamera();
    static std::string GetSelectedMonitor();
    static int Select(const std::string& camera);
    static int SelectMonitor(const std::string& monitor);
    static int SelectWindow(uint64_t window_id);
    static int SetCameraCaptureConfig(const std::string& camera, int width, int height, int flags);
    static int Preview(const std::string& camera, bool on);
    static int PreviewMonitor(const std::string& monitor, bool on);
    static bool IsSupportFaceBeauty();
    static int SetFaceBeautyLevel(int level);
    static bool IsSupportLowLight();
    static int EnableLowLight(bool on);
  };
};

// Shows the stream named by its stream id ("" detaches it).
class RenderView : public QWidget {
 public:
  explicit RenderView(QWidget* parent = nullptr);

  void setStreamId(const std::string& id) { stream_id_ = id; }
  void setSizeType(int type) { size_type_ = type; }
  void setScaleType(int type) { scale_type_ = type; }
  void setMirrorHorizontal(bool mirror) { mirror_ = mirror; }

  const std::string& streamId() const { return stream_id_; }
  int sizeType() const { return size_type_; }
  int scaleType() const { return scale_type_; }
  bool mirrorHorizontal() const { return mirror_; }

 private:
  std::string stream_id_;
  int size_type_ = 0;
  int scale_type_ = 0;
  bool mirror_ = false;
};

// The SDK's side, for tests and for this program's runs without the SDK.
namespace fake {

// Every call made since the last TakeCalls, one line each: the area and
// function, then the arguments separated by spaces (flags as 0 or 1).
std::vector<std::string> TakeCalls();
// Forgets every call and value set; listeners stay registered.
void Reset();

void SetStreamState(const std::string& id, int state);
void SetMicList(const std::vector<std::string>& names);
void SetSpeakerList(const std::vector<std::string>& names);
void SetCameraList(const std::vector<std::string>& names);
void SetMonitorList(const std::vector<std::string>& names);
void SetFaceBeautySupported(bool supported);
void SetLowLightSupported(bool supported);
void SetJoinResult(int result);
bool Started();
Context::ExternalLog ExternalLog();

}  // namespace fake

}  // namespace pql

#endif  // AV_SDK_AV_SDK_H_
