/*
 * Pins down the sizing and refusal rules of the default pool, then the behaviour of the byte
 * buffer that draws its storage from a pool. The buffer tests follow three numbers, length,
 * capacity and position, through appends, direct writes, detaching and swapping. A small counting
 * pool stands in where a test needs exact block sizes, a tally of frees or an allocation that
 * fails on demand. The failure tests capture the log as well, since a refused call has to report
 * an error and leave the buffer as it was.
 */
#include "common/buffer/hi_buffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "common/test/log_capture_test_util.h"

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();

std::string Contents(const HIBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.GetData()),
                     static_cast<size_t>(buffer.GetLength()));
}

// Hands out exact-size blocks, counts them, and can be told to fail.
class CountingPool final : public HIBufferPool {
 public:
  // A refused call returns before the count and leaves *out_size alone, so allocs holds only the
  // requests passed on to malloc.
  void* Alloc(int size, int* out_size) override {
    if (fail)
      return nullptr;
    ++allocs;
    if (out_size)
      *out_size = size;
    return std::malloc(static_cast<size_t>(size));
  }
  // Null is not counted, which keeps frees comparable with allocs.
  void Free(void* block) override {
    if (block)
      ++frees;
    std::free(block);
  }

  // May be switched on midway through a test: blocks already handed out can still be freed.
  bool fail = false;
  int allocs = 0;
  int frees = 0;
};

TEST(HIDefaultPoolTest, RoundsUpToPowersOfTwo) {
  const struct {
    int request;
    int block;
  } kCases[] = {
      {0, 1}, {1, 1}, {2, 2}, {5, 8}, {1024, 1024}, {1025, 2048},
      {1 << 30, 1 << 30},
  };
  HIDefaultPool pool;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.request);
    int size = -1;
    void* block = pool.Alloc(c.request, &size);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(c.block, size);
    pool.Free(block);
  }
  pool.Free(nullptr);
}

// 2^30 is the largest power of two an int can hold, so a request one byte larger has no block size
// to round up to.
TEST(HIDefaultPoolTest, RefusesMoreThanTwoToTheThirty) {
  HIDefaultPool pool;
  for (int request : {(1 << 30) + 1, kIntMax}) {
    // An odd starting value shows that a refusal does not write the out parameter.
    int size = -7;
    EXPECT_EQ(nullptr, pool.Alloc(request, &size));
    EXPECT_EQ(-7, size);
  }
}

// Capacity changes only when the new length no longer fits: 9 + 7 = 16 fills the block of 16
// exactly and stays, one more byte moves to 32, and 32 + 1000 = 1032 goes straight to 2048.
TEST(HIBufferTest, CapacityStepsThroughPowersOfTwo) {
  const struct {
    int append;
    int length;
    int capacity;
  } kSteps[] = {
      {0, 0, 1},    // A reservation never asks for less than one byte.
      {5, 5, 8},    {4, 9, 16},  {7, 16, 16},
      {1, 17, 32},  {15, 32, 32}, {1000, 1032, 2048},
  };
  HIBuffer buffer;
  std::string expected;
  char next = 'a';
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.length);
    // Each step appends its own letter, so bytes lost or misplaced while the block grows show up
    // in the comparison.
    const std::string bytes(static_cast<size_t>(step.append), next++);
    EXPECT_EQ(step.append, buffer.Append(bytes.data(), step.append));
    expected += bytes;
    EXPECT_EQ(step.length, buffer.GetLength());
    EXPECT_EQ(step.capacity, buffer.GetCapacity());
    EXPECT_EQ(expected, Contents(buffer));
  }
}

TEST(HIBufferTest, AppendFormsAndClear) {
  HIBuffer buffer;
  EXPECT_EQ(3, buffer.AppendString("abc"));
  HIBuffer other;
  // Appending nothing succeeds with 0; failure is -1.
  EXPECT_EQ(0, buffer.AppendBuffer(other));
  other.AppendString("de");
  EXPECT_EQ(2, buffer.AppendBuffer(other));
  EXPECT_EQ("abcde", Contents(buffer));
  EXPECT_EQ(buffer.GetData() + 5, buffer.GetEnd());

  // Appending a buffer to itself must read the bytes after they moved.
  EXPECT_EQ(5, buffer.AppendBuffer(buffer));
  // Five bytes sat in a block of 8 and ten need 16, so this append had to change blocks while
  // reading from itself.
  EXPECT_EQ("abcdeabcde", Contents(buffer));

  const int capacity = buffer.GetCapacity();
  // Moves the position off zero, or the check that Clear resets it would prove nothing.
  buffer.Skip(2);
  buffer.Clear();
  EXPECT_EQ(0, buffer.GetLength());
  EXPECT_EQ(0, buffer.GetPosition());
  EXPECT_EQ(capacity, buffer.GetCapacity());
}

// The GAP packet writer sets the length back, rewrites a field and sets it
// forward again; the bytes beyond must survive.
TEST(HIBufferTest, ShorterLengthKeepsStorageAndBytes) {
  HIBuffer buffer;
  buffer.AppendString("0123456789");
  const int capacity = buffer.GetCapacity();
  ASSERT_TRUE(buffer.SetLength(2));
  EXPECT_EQ(capacity, buffer.GetCapacity());
  // Lands at offsets 2 and 3, over the old "23"; setting the length to 10 again then uncovers
  // "456789" unchanged.
  buffer.AppendString("ab");
  ASSERT_TRUE(buffer.SetLength(10));
  EXPECT_EQ("01ab456789", Contents(buffer));

  // 40 exceeds the capacity of 16, so this time the length change itself reallocates, to 64. Only
  // the first ten bytes are compared, as nothing has written the rest.
  ASSERT_TRUE(buffer.SetLength(40));
  EXPECT_EQ(40, buffer.GetLength());
  EXPECT_EQ(64, buffer.GetCapacity());
  EXPECT_EQ("01ab456789", Contents(buffer).substr(0, 10));
}

TEST(HIBufferTest, WritePointerAndPositions) {
  HIBuffer buffer;
  // Reserves room without counting it: the bytes become part of the contents only once AddLength
  // is called.
  uint8_t* where = buffer.GetWritePointer(4);
  ASSERT_NE(nullptr, where);
  std::memcpy(where, "wxyz", 4);
  EXPECT_EQ(0, buffer.GetLength());
  ASSERT_TRUE(buffer.AddLength(4));
  EXPECT_EQ("wxyz", Contents(buffer));

  // PointerAt beyond the length reserves up to it; the length stays.
  uint8_t* at = buffer.PointerAt(20);
  ASSERT_NE(nullptr, at);
  EXPECT_EQ(buffer.GetData() + 20, at);
  EXPECT_EQ(4, buffer.GetLength());
  EXPECT_GE(buffer.GetCapacity(), 20);

  ASSERT_TRUE(buffer.SetPosition(1));
  ASSERT_TRUE(buffer.Skip(2));
  EXPECT_EQ(3, buffer.GetPosition());
  EXPECT_EQ(1, buffer.GetRemaining());
  EXPECT_EQ('z', *buffer.GetPositionPointer());

  // A position may lie beyond the length; storage grows to reach it, but the length stays 4.
  ASSERT_TRUE(buffer.SetPosition(100));
  EXPECT_EQ(100, buffer.GetPosition());
  EXPECT_GE(buffer.GetCapacity(), 100);
  EXPECT_EQ(4, buffer.GetLength());
}

TEST(HIBufferTest, DetachThenAttachRestores) {
  HIBuffer buffer;
  buffer.AppendString("hello");
  ASSERT_EQ(8, buffer.GetCapacity());
  int length = 0;
  uint8_t* block = buffer.Detach(&length);
  EXPECT_EQ(5, length);
  EXPECT_EQ(nullptr, buffer.GetData());
  EXPECT_EQ(0, buffer.GetLength());
  EXPECT_EQ(0, buffer.GetCapacity());

  // Hands the block back to the buffer, which owns it again, so the test does not free it.
  ASSERT_TRUE(buffer.Attach(block, length));
  EXPECT_EQ("hello", Contents(buffer));
  // Attach is told only the length, so the 3 spare bytes of the former block of 8 are no longer
  // known.
  EXPECT_EQ(5, buffer.GetCapacity());
  EXPECT_EQ(0, buffer.GetPosition());
  // Growing an adopted block copies it into a pool block.
  buffer.AppendString("!");
  EXPECT_EQ("hello!", Contents(buffer));
  EXPECT_EQ(8, buffer.GetCapacity());
}

TEST(HIBufferTest, GivenPoolServesAndFreesEveryBlock) {
  CountingPool pool;
  {
    HIBuffer buffer(&pool);
    buffer.AppendString("abc");
    buffer.AppendString("defgh");
    EXPECT_EQ(8, buffer.GetCapacity());  // This pool does not round.
    // One block of 3 bytes, then one of 8 that replaces it; the first is freed at once and the
    // second when the buffer goes out of scope.
    EXPECT_EQ(2, pool.allocs);
    EXPECT_EQ(1, pool.frees);
  }
  EXPECT_EQ(2, pool.frees);
}

TEST(HIBufferTest, SwapKeepsEachPool) {
  CountingPool pool_a, pool_b;
  {
    HIBuffer a(&pool_a), b(&pool_b);
    a.AppendString("aaaa");
    b.AppendString("bb");
    b.Skip(1);
    a.Swap(b);
    EXPECT_EQ("bb", Contents(a));
    EXPECT_EQ(1, a.GetPosition());
    EXPECT_EQ("aaaa", Contents(b));
    EXPECT_EQ(0, b.GetPosition());
  }
  // Each pool freed one block: the pools stayed with their buffers.
  EXPECT_EQ(1, pool_a.frees);
  EXPECT_EQ(1, pool_b.frees);
}

TEST(HIBufferTest, FailedAllocationLeavesTheBufferIntact) {
  CountingPool pool;
  HIBuffer buffer(&pool);
  buffer.AppendString("keep");
  // Set only after "keep" has its block of exactly 4 bytes, so every call below that needs more
  // room must ask the pool and fail.
  pool.fail = true;

  ScopedLogCapture log;
  EXPECT_EQ(-1, buffer.AppendString("more"));
  EXPECT_EQ(nullptr, buffer.GetWritePointer(10));
  EXPECT_FALSE(buffer.SetLength(10));
  EXPECT_EQ(nullptr, buffer.PointerAt(10));
  EXPECT_FALSE(buffer.SetPosition(10));
  EXPECT_EQ("keep", Contents(buffer));
  EXPECT_EQ(4, buffer.GetCapacity());
  EXPECT_EQ(0, buffer.GetPosition());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "allocation of"));
}

TEST(HIBufferTest, DefaultPoolLimitFailsTheCall) {
  HIBuffer buffer;
  buffer.AppendString("x");
  ScopedLogCapture log;
  // Length 1 + 2^30 is beyond what the default pool serves.
  EXPECT_FALSE(buffer.Reserve(1 << 30));
  EXPECT_EQ("x", Contents(buffer));
  // The logged figure is the whole size needed, 1 + 1073741824, not the amount passed to Reserve.
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "allocation of 1073741825"));
}

// Sizes near INT_MAX would need gigabytes, so the buffer adopts a small block
// and is told it is nearly full; every case must be refused before any byte
// beyond the real block is touched.
TEST(HIBufferTest, ArithmeticOverflowIsRefused) {
  HIBuffer buffer;
  // Leaves room for 2 more before int overflows, so adding 3 is the smallest step that must be
  // refused.
  const int huge = kIntMax - 2;
  ASSERT_TRUE(buffer.Attach(static_cast<uint8_t*>(std::malloc(16)), huge));
  ASSERT_TRUE(buffer.SetPosition(huge - 1));

  ScopedLogCapture log;
  const char bytes[8] = {};
  EXPECT_FALSE(buffer.Reserve(5));
  EXPECT_EQ(-1, buffer.Append(bytes, 5));
  EXPECT_EQ(nullptr, buffer.GetWritePointer(3));
  EXPECT_FALSE(buffer.AddLength(3));
  EXPECT_FALSE(buffer.SetLength(-1));
  EXPECT_EQ(nullptr, buffer.PointerAt(-1));
  EXPECT_FALSE(buffer.SetPosition(-1));
  EXPECT_FALSE(buffer.Skip(10));
  // The position is kIntMax - 3, so this would land at -3, below zero.
  EXPECT_FALSE(buffer.Skip(-kIntMax));
  EXPECT_EQ(huge, buffer.GetLength());
  EXPECT_EQ(huge - 1, buffer.GetPosition());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "overflow"));

  // Bad sizes on an ordinary buffer.
  HIBuffer empty;
  EXPECT_EQ(-1, empty.Append(bytes, -1));
  EXPECT_EQ(-1, empty.Append(nullptr, 3));
  EXPECT_FALSE(empty.AddLength(1));   // Beyond the capacity.
  EXPECT_FALSE(empty.AddLength(-1));  // Below zero.
  EXPECT_FALSE(empty.Attach(nullptr, -4));
  EXPECT_EQ(0, empty.GetLength());
  // The refused calls did not allocate anything either.
  EXPECT_EQ(nullptr, empty.GetData());
}

}  // namespace
