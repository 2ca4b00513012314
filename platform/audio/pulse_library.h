// libpulse, opened when the program first looks for a sound server rather
// than with the program: linked directly, it and the libraries it needs
// (libsndfile with its codecs, D-Bus, systemd, ...) are mapped and
// relocated before main() runs.
//
//   std::string error;
//   const audio::pulse::Functions* pa = audio::pulse::Library(&error);
//   if (!pa)
//     return Fail(error);            // "libpulse: <why>"
//   pa_threaded_mainloop* loop = pa->threaded_mainloop_new();
//
// Each member calls libpulse's function of the same name with "pa_" in
// front. The library is opened once per process, by the first caller on
// whichever thread, and stays open; a failure is kept and given to every
// later caller.

#ifndef AUDIO_PULSE_LIBRARY_H_
#define AUDIO_PULSE_LIBRARY_H_

#include <pulse/pulseaudio.h>

#include <string>

namespace audio {
namespace pulse {

// The functions of libpulse the program calls, without their "pa_".
// clang-format off
#define LUMORA_PULSE_FUNCTIONS(X) \
  X(context_connect) \
  X(context_disconnect) \
  X(context_errno) \
  X(context_get_server_info) \
  X(context_get_sink_info_by_index) \
  X(context_get_sink_info_by_name) \
  X(context_get_sink_info_list) \
  X(context_get_source_info_by_index) \
  X(context_get_source_info_by_name) \
  X(context_get_source_info_list) \
  X(context_get_state) \
  X(context_new_with_proplist) \
  X(context_set_state_callback) \
  X(context_set_subscribe_callback) \
  X(context_subscribe) \
  X(context_unref) \
  X(operation_get_state) \
  X(operation_unref) \
  X(proplist_free) \
  X(proplist_new) \
  X(proplist_sets) \
  X(sample_spec_valid) \
  X(stream_begin_write) \
  X(stream_cancel_write) \
  X(stream_connect_playback) \
  X(stream_connect_record) \
  X(stream_cork) \
  X(stream_disconnect) \
  X(stream_drop) \
  X(stream_get_state) \
  X(stream_new_with_proplist) \
  X(stream_peek) \
  X(stream_readable_size) \
  X(stream_set_read_callback) \
  X(stream_set_state_callback) \
  X(stream_set_write_callback) \
  X(stream_unref) \
  X(stream_write) \
  X(strerror) \
  X(threaded_mainloop_free) \
  X(threaded_mainloop_get_api) \
  X(threaded_mainloop_in_thread) \
  X(threaded_mainloop_lock) \
  X(threaded_mainloop_new) \
  X(threaded_mainloop_set_name) \
  X(threaded_mainloop_signal) \
  X(threaded_mainloop_start) \
  X(threaded_mainloop_stop) \
  X(threaded_mainloop_unlock) \
  X(threaded_mainloop_wait)
// clang-format on

// decltype names the functions' types without referring to the symbols,
// so nothing links libpulse itself.
struct Functions {
#define LUMORA_PULSE_MEMBER(name) decltype(&::pa_##name) name;
  LUMORA_PULSE_FUNCTIONS(LUMORA_PULSE_MEMBER)
#undef LUMORA_PULSE_MEMBER
};

// Opens |soname| and resolves every function; null with |error| set when
// it cannot be opened or lacks one. For the program's library and tests.
const Functions* OpenLibrary(const std::string& soname, Functions* functions, std::string* error);

// The program's libpulse ("libpulse.so.0"); null with |error| set, starting
// "libpulse: ", when it cannot be used.
const Functions* Library(std::string* error);

}  // namespace pulse
}  // namespace audio

#endif  // AUDIO_PULSE_LIBRARY_H_
