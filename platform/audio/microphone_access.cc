/*
 * Answers microphone permission queries for a program outside a sandbox: the status is a constant,
 * and a request calls its callback before returning.
 */
#include "audio/microphone_access.h"

namespace audio {

namespace {

class UnsandboxedMicrophoneAccess final : public MicrophoneAccess {
 public:
  MicrophoneAuthorization Status() override { return MicrophoneAuthorization::kAuthorized; }
  void RequestAccess(std::function<void(bool granted)> answer) override { answer(true); }
};

}  // namespace

std::unique_ptr<MicrophoneAccess> CreateMicrophoneAccess() {
  return std::unique_ptr<MicrophoneAccess>(new UnsandboxedMicrophoneAccess());
}

}  // namespace audio
