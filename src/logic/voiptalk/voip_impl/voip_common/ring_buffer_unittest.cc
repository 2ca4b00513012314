/*
 * Checks the byte ring from three sides: which capacities are accepted, how a table of puts and
 * gets moves the fill level on one thread, and whether order survives both the wrap of the
 * counters and two threads at work. The wrap test writes the counters of the struct directly,
 * since reaching 2^32 by real traffic would take too long.
 */
#include "logic/voiptalk/voip_impl/voip_common/ring_buffer.h"

#include <errno.h>

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Lets a unique_ptr release the ring through ringbuffer_destroy, also when a failed ASSERT leaves
// the test early.
struct RingDeleter {
  void operator()(ringbuffer* ring) const { ringbuffer_destroy(ring); }
};
using Ring = std::unique_ptr<ringbuffer, RingDeleter>;

TEST(RingBufferTest, CapacityMustBeAPowerOfTwo) {
  const struct {
    unsigned int size;
    bool made;
  } cases[] = {{0, false}, {3, false}, {1000, false}, {0x80000001u, false},
               {1, true},  {2, true},  {4096, true}};
  for (const auto& c : cases) {
    errno = 0;
    Ring ring(ringbuffer_create(c.size));
    EXPECT_EQ(c.made, ring != nullptr) << c.size;
    if (ring) {
      EXPECT_TRUE(ringbuffer_is_empty(ring.get()));
      EXPECT_EQ(c.size, ringbuffer_space_left(ring.get()));
    } else {
      EXPECT_EQ(EINVAL, errno) << c.size;
    }
  }
  ringbuffer_destroy(nullptr);
}

// Each step runs on one 8-byte buffer after the steps before it.
TEST(RingBufferTest, WrapFullAndEmpty) {
  Ring ring(ringbuffer_create(8));
  ASSERT_TRUE(ring);
  const std::string input = "abcdefghijklmnopqrstuvwxyz";
  // Counts accepted bytes, so a put after a short one goes on with the first byte that was
  // refused. The puts take 6 + 6 + 0 + 0 + 8 = 20 of the 26 letters.
  size_t next_in = 0;
  std::string read_back;
  const struct {
    char op;  // 'p' put, 'g' get
    unsigned int len;
    unsigned int done;
    unsigned int len_after;
    bool full;
    bool empty;
  } steps[] = {
      {'g', 4, 0, 0, false, true},   // empty: nothing to read
      {'p', 6, 6, 6, false, false},
      {'g', 4, 4, 2, false, false},
      {'p', 6, 6, 8, true, false},   // 2 at the end of the storage, 4 at its start
      {'p', 1, 0, 8, true, false},   // full
      {'g', 10, 8, 0, false, true},  // wraps, in the order written
      {'p', 0, 0, 0, false, true},
      {'p', 9, 8, 8, true, false},   // more than fits
      {'g', 8, 8, 0, false, true},
  };
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
    const auto& step = steps[i];
    if (step.op == 'p') {
      EXPECT_EQ(step.done, ringbuffer_put(ring.get(), input.data() + next_in, step.len)) << i;
      next_in += step.done;
    } else {
      std::vector<char> out(step.len + 1, 0);
      EXPECT_EQ(step.done, ringbuffer_get(ring.get(), out.data(), step.len)) << i;
      read_back.append(out.data(), step.done);
    }
    EXPECT_EQ(step.len_after, ringbuffer_len(ring.get())) << i;
    EXPECT_EQ(8 - step.len_after, ringbuffer_space_left(ring.get())) << i;
    EXPECT_EQ(step.full, ringbuffer_is_full(ring.get())) << i;
    EXPECT_EQ(step.empty, ringbuffer_is_empty(ring.get())) << i;
  }
  // Every byte comes back once, in the order written.
  EXPECT_EQ(input.substr(0, next_in), read_back);
  EXPECT_EQ(20u, next_in);
}

TEST(RingBufferTest, CountersPassing2To32KeepWorking) {
  Ring ring(ringbuffer_create(8));
  ASSERT_TRUE(ring);
  // Three below 2^32. The slot is 0xFFFFFFFD & 7 = 5, so "uvw" fills slots 5 to 7, "xyz" slots 0
  // to 2, and the counter ends at 3.
  ring->in = 0xFFFFFFFDu;
  ring->out = 0xFFFFFFFDu;
  EXPECT_EQ(6u, ringbuffer_put(ring.get(), "uvwxyz", 6));
  EXPECT_EQ(6u, ringbuffer_len(ring.get()));
  EXPECT_EQ(2u, ringbuffer_space_left(ring.get()));
  EXPECT_EQ(3u, ring->in.load());  // wrapped
  char out[8] = {};
  EXPECT_EQ(6u, ringbuffer_get(ring.get(), out, sizeof(out)));
  EXPECT_EQ("uvwxyz", std::string(out, 6));
  EXPECT_TRUE(ringbuffer_is_empty(ring.get()));

  // Leaves two bytes unread, so that the reset has something to discard.
  ringbuffer_put(ring.get(), "ab", 2);
  ringbuffer_reset(ring.get());
  EXPECT_EQ(0u, ring->in.load());
  EXPECT_TRUE(ringbuffer_is_empty(ring.get()));
}

// One writer and one reader thread move 1 MiB through 64 bytes in order.
TEST(RingBufferTest, OneWriterOneReader) {
  Ring ring(ringbuffer_create(64));
  ASSERT_TRUE(ring);
  constexpr size_t kTotal = 1 << 20;
  std::thread writer([&] {
    size_t sent = 0;
    // 13 and the reader's 29 do not divide 64, so the copies split at changing offsets.
    char chunk[13];
    while (sent < kTotal) {
      for (size_t i = 0; i < sizeof(chunk); ++i)
        chunk[i] = static_cast<char>((sent + i) & 0xFF);
      const unsigned int want = static_cast<unsigned int>(std::min(sizeof(chunk), kTotal - sent));
      // A put may take fewer bytes or none. The next pass rebuilds the chunk from sent, so refused
      // bytes are offered again.
      sent += ringbuffer_put(ring.get(), chunk, want);
    }
  });
  size_t received = 0;
  bool in_order = true;
  char chunk[29];
  while (received < kTotal) {
    // Returns 0 while the ring is empty; the loop then simply tries again.
    const unsigned int got = ringbuffer_get(ring.get(), chunk, sizeof(chunk));
    for (unsigned int i = 0; i < got; ++i)
      in_order = in_order && chunk[i] == static_cast<char>((received + i) & 0xFF);
    received += got;
  }
  // The writer uses the ring by reference and must end before the ring is destroyed.
  writer.join();
  EXPECT_TRUE(in_order);
  EXPECT_TRUE(ringbuffer_is_empty(ring.get()));
}

}  // namespace
