/*
 * Moves bytes through a heap-allocated ring with at most two memcpy calls per transfer, one up to
 * the end of the storage and one from its start. Put and get mirror each other: each loads its own
 * counter relaxed, because the opposite side does not move it, and the other counter with acquire,
 * which pairs with the release store that ends the opposite call.
 */
#include "logic/voiptalk/voip_impl/voip_common/ring_buffer.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

ringbuffer* ringbuffer_create(unsigned int size) {
  // size & (size - 1) drops the lowest set bit: 8 & 7 is 0, but 1000 & 999 is 992.
  if (size == 0 || (size & (size - 1)) != 0) {
    printf("The buffer size is must be power of 2!\n");
    errno = EINVAL;
    return nullptr;
  }
  ringbuffer* ring = new (std::nothrow) ringbuffer;
  if (!ring) {
    perror("malloc()");
    return nullptr;
  }
  ring->buffer = static_cast<char*>(malloc(size));
  if (!ring->buffer) {
    perror("malloc()");
    delete ring;
    return nullptr;
  }
  ring->size = size;
  ring->out.store(0, std::memory_order_relaxed);
  ring->in.store(0, std::memory_order_relaxed);
  return ring;
}

void ringbuffer_destroy(ringbuffer* ring) {
  if (!ring)
    return;
  free(ring->buffer);
  delete ring;
}

unsigned int ringbuffer_put(ringbuffer* ring, const char* src, unsigned int len) {
  const uint32_t in = ring->in.load(std::memory_order_relaxed);
  const uint32_t out = ring->out.load(std::memory_order_acquire);
  // Unsigned subtraction survives the wrap: in = 3 and out = 0xFFFFFFFD give a fill level of 6, so
  // a ring of 8 takes at most 2 more bytes.
  const uint32_t n = std::min<uint32_t>(len, ring->size - (in - out));
  if (n == 0)
    return 0;
  const uint32_t start = in & (ring->size - 1);
  const uint32_t first = std::min<uint32_t>(n, ring->size - start);
  memcpy(ring->buffer + start, src, first);
  memcpy(ring->buffer, src + first, n - first);
  // Stored after the copies, so a reader that sees the new count also sees the bytes.
  ring->in.store(in + n, std::memory_order_release);
  return n;
}

unsigned int ringbuffer_get(ringbuffer* ring, char* dst, unsigned int len) {
  const uint32_t out = ring->out.load(std::memory_order_relaxed);
  const uint32_t in = ring->in.load(std::memory_order_acquire);
  const uint32_t n = std::min<uint32_t>(len, in - out);
  if (n == 0)
    return 0;
  const uint32_t start = out & (ring->size - 1);
  const uint32_t first = std::min<uint32_t>(n, ring->size - start);
  memcpy(dst, ring->buffer + start, first);
  memcpy(dst + first, ring->buffer, n - first);
  // This hands the space back to the writer, so the bytes must have been copied out before.
  ring->out.store(out + n, std::memory_order_release);
  return n;
}

void ringbuffer_reset(ringbuffer* ring) {
  // Two separate stores: neither side may be inside put or get meanwhile.
  ring->in.store(0, std::memory_order_relaxed);
  ring->out.store(0, std::memory_order_relaxed);
}

bool ringbuffer_is_empty(const ringbuffer* ring) {
  return ringbuffer_len(ring) == 0;
}

bool ringbuffer_is_full(const ringbuffer* ring) {
  return ringbuffer_len(ring) == ring->size;
}

unsigned int ringbuffer_len(const ringbuffer* ring) {
  return ring->in.load(std::memory_order_acquire) - ring->out.load(std::memory_order_acquire);
}

unsigned int ringbuffer_space_left(const ringbuffer* ring) {
  return ring->size - ringbuffer_len(ring);
}

void ringbuffer_print(const ringbuffer* ring, unsigned int flags) {}
