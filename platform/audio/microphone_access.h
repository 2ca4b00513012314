// Whether this program may record from the microphone, and the request for
// it. A desktop process outside a sandbox needs no permission on Linux, so
// the platform's answer is always "authorized"; the audio manager still
// handles the other answers, which tests give it.
//
// Threading: Status on any thread; RequestAccess answers on any thread.

#ifndef AUDIO_MICROPHONE_ACCESS_H_
#define AUDIO_MICROPHONE_ACCESS_H_

#include <functional>
#include <memory>

namespace audio {

enum class MicrophoneAuthorization {
  kNotDetermined,
  kRestricted,
  kDenied,
  kAuthorized,
};

class MicrophoneAccess {
 public:
  virtual ~MicrophoneAccess() = default;
  virtual MicrophoneAuthorization Status() = 0;
  virtual void RequestAccess(std::function<void(bool granted)> answer) = 0;
};

std::unique_ptr<MicrophoneAccess> CreateMicrophoneAccess();

}  // namespace audio

#endif  // AUDIO_MICROPHONE_ACCESS_H_
