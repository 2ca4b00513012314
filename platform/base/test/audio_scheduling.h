// For tests of audio threads: what this machine grants a thread that asks
// for audio scheduling, and whether a thread runs with it.
//
//   const base::ThreadSchedulingClass granted = base::test::AudioSchedulingGrantedHere();
//   ... on the audio thread: raised = base::test::CurrentThreadHasAudioScheduling(granted);

#ifndef BASE_TEST_AUDIO_SCHEDULING_H_
#define BASE_TEST_AUDIO_SCHEDULING_H_

#include "base/threading/thread_priority.h"

namespace base {
namespace test {

// Asks on a thread of its own, which ends with the answer.
ThreadSchedulingClass AudioSchedulingGrantedHere();

// Whether the calling thread's policy, priority and nice value are those
// RaiseCurrentThreadForAudio gives when the system grants |granted|.
bool CurrentThreadHasAudioScheduling(ThreadSchedulingClass granted);

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_AUDIO_SCHEDULING_H_
