// A single-producer, single-consumer byte queue with a power-of-two
// capacity. The counters run free and wrap at 2^32 without harm, because
// the capacity divides 2^32: the byte at logical position p lives at
// buffer[p & (size - 1)] and in - out is the fill level.
//
//   ringbuffer* ring = ringbuffer_create(4096);   // null unless a power of two
//   ringbuffer_put(ring, data, n);                // writes what fits
//   ringbuffer_get(ring, out, sizeof(out));       // reads what is there
//   ringbuffer_destroy(ring);
//
// Threading: one writer thread and one reader thread, no lock. put reads
// |out| once and moves only |in|; get reads |in| once and moves only |out|.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_RING_BUFFER_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_RING_BUFFER_H_

#include <stdint.h>

#include <atomic>

struct ringbuffer {
  char* buffer;
  uint32_t size;
  std::atomic<uint32_t> out;
  std::atomic<uint32_t> in;
};

// Null for 0 or a size that is not a power of two (errno EINVAL), or when
// memory runs out.
ringbuffer* ringbuffer_create(unsigned int size);
// Null is accepted.
void ringbuffer_destroy(ringbuffer* ring);
// Bytes written: at most the free space.
unsigned int ringbuffer_put(ringbuffer* ring, const char* src, unsigned int len);
// Bytes read: at most the fill level.
unsigned int ringbuffer_get(ringbuffer* ring, char* dst, unsigned int len);
void ringbuffer_reset(ringbuffer* ring);
bool ringbuffer_is_empty(const ringbuffer* ring);
bool ringbuffer_is_full(const ringbuffer* ring);
unsigned int ringbuffer_len(const ringbuffer* ring);
unsigned int ringbuffer_space_left(const ringbuffer* ring);
void ringbuffer_print(const ringbuffer* ring, unsigned int flags);

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_RING_BUFFER_H_
