/*
 * Checks the buffer's sizes, cursors and ownership through its public calls. Filled() makes a
 * buffer at position 0, and Contents() and Position() turn its state into values that compare
 * easily. Table-driven tests cover growth, seeking and front shifts; the others walk one buffer
 * through a sequence in which each expectation depends on the calls before it. The log capture is
 * declared just before the calls that must fail, so the ERROR lines can be checked as well.
 */
#include "common/buffer/growable_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "common/test/log_capture_test_util.h"

namespace {

// Built from the length rather than up to a terminator, so zero bytes in the data are compared
// too.
std::string Contents(const GrowableBuffer& buffer) {
  return std::string(static_cast<const char*>(buffer.Ptr()), buffer.Length());
}

// The position has no accessor of its own, so it is worked out: length 10 with 6 bytes left means
// position 4.
off_t Position(const GrowableBuffer& buffer) {
  return static_cast<off_t>(buffer.Length() - buffer.PosLength());
}

// The buffer can be neither copied nor moved, so this relies on the returned temporary being built
// directly in the caller's variable, as C++17 guarantees. An empty text gives a buffer without
// storage.
GrowableBuffer Filled(const std::string& text) {
  return GrowableBuffer(text.data(), text.size(), 128);
}

TEST(GrowableBufferTest, CapacityGrowsInWholeUnits) {
  // The steps add up on one buffer. 1 + 127 fills one unit exactly, 72 more makes 200 and needs
  // two units, and the single byte that takes 256 to 257 opens a third, 384.
  const struct {
    size_t write;
    size_t length;
    size_t capacity;
  } kSteps[] = {
      {1, 1, 128}, {127, 128, 128}, {72, 200, 256}, {56, 256, 256},
      {1, 257, 384},
      // Writes into storage already there still count whole units.
      {200, 457, 512}, {56, 513, 640}, {128, 641, 768}, {383, 1024, 1024},
      {1, 1025, 1152},
  };
  GrowableBuffer buffer(128);
  EXPECT_EQ(0u, buffer.Capacity());
  std::string expected;
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.length);
    // The letter follows from the write size, 72 giving 'u', so bytes copied to the wrong place
    // show up in the final comparison.
    const std::string bytes(step.write, static_cast<char>('a' + step.write % 26));
    ASSERT_TRUE(buffer.Write(bytes.data(), bytes.size()));
    expected += bytes;
    EXPECT_EQ(step.length, buffer.Length());
    EXPECT_EQ(step.capacity, buffer.Capacity());
    EXPECT_EQ(static_cast<off_t>(step.length), Position(buffer));
  }
  EXPECT_EQ(expected, Contents(buffer));

  GrowableBuffer reserved(128);
  ASSERT_TRUE(reserved.AddCapacity(200));
  EXPECT_EQ(256u, reserved.Capacity());
  // One more byte than the present 256 needs a third unit, although nothing has been written yet.
  ASSERT_TRUE(reserved.AddCapacity(1));
  EXPECT_EQ(384u, reserved.Capacity());
  EXPECT_EQ(0u, reserved.Length());

  GrowableBuffer unit_zero(0);  // Taken as a unit of one byte.
  ASSERT_TRUE(unit_zero.Write("abc", 3));
  EXPECT_EQ(3u, unit_zero.Capacity());
}

TEST(GrowableBufferTest, AllocWriteReservesAtThePosition) {
  GrowableBuffer buffer = Filled("0123456789");
  buffer.Seek(4, GrowableBuffer::kSeekFromStart);
  // 4 + 200 = 204 rounds up to 256. The length stays because |change_length| is false.
  ASSERT_TRUE(buffer.AllocWrite(200, false));
  EXPECT_EQ(256u, buffer.Capacity());
  EXPECT_EQ(10u, buffer.Length());
  ASSERT_TRUE(buffer.AllocWrite(3, true));
  EXPECT_EQ(10u, buffer.Length());  // 4 + 3 is inside the data already.
  // The earlier reservations did not move the position, so the length becomes 4 + 20.
  ASSERT_TRUE(buffer.AllocWrite(20, true));
  EXPECT_EQ(24u, buffer.Length());
}

TEST(GrowableBufferTest, WriteFormsMoveTheRightCursor) {
  GrowableBuffer buffer = Filled("abcdef");
  buffer.Seek(1, GrowableBuffer::kSeekFromStart);

  // A modifiable variable selects the overload that advances it, while the buffer's own position
  // stays at 1.
  off_t pos = 3;
  ASSERT_TRUE(buffer.Write(pos, "XY", 2));
  EXPECT_EQ(5, pos);
  EXPECT_EQ(1, Position(buffer));

  // Being const, this selects the overload that moves nothing. Four bytes at 5 take the length
  // from 6 to 9.
  const off_t fixed = 5;
  ASSERT_TRUE(buffer.Write(fixed, "0123", 4));
  EXPECT_EQ(1, Position(buffer));
  EXPECT_EQ("abcXY0123", Contents(buffer));

  ASSERT_TRUE(buffer.Write("z", 1));
  EXPECT_EQ(2, Position(buffer));
  EXPECT_EQ("azcXY0123", Contents(buffer));
}

// A source inside the buffer's own storage must be read after the storage
// moved, not from the freed block.
TEST(GrowableBufferTest, WriteFromItsOwnStorageWhileGrowing) {
  GrowableBuffer buffer(128);
  std::string expected;
  for (int i = 0; i < 128; ++i)
    expected += static_cast<char>(i);
  ASSERT_TRUE(buffer.Write(expected.data(), expected.size()));
  // The storage is exactly full here, so the next write has to reallocate while its source lies in
  // the old block.
  ASSERT_EQ(128u, buffer.Capacity());

  ASSERT_TRUE(buffer.Write(buffer.Ptr(), 128));
  EXPECT_EQ(expected + expected, Contents(buffer));

  buffer.Seek(0, GrowableBuffer::kSeekFromStart);
  // Source and target both start at 0, so the ten bytes are copied onto themselves and the
  // contents must not change.
  const size_t copied = buffer.Read(buffer, 10);
  EXPECT_EQ(10u, copied);
  EXPECT_EQ(expected + expected, Contents(buffer));
}

TEST(GrowableBufferTest, ReadsStopAtTheEnd) {
  GrowableBuffer buffer = Filled("hello world");
  char out[32] = {};
  buffer.Seek(6, GrowableBuffer::kSeekFromStart);
  // Only 11 - 6 = 5 bytes remain, fewer than the 32 asked for.
  EXPECT_EQ(5u, buffer.Read(out, sizeof(out)));
  EXPECT_EQ("world", std::string(out, 5));
  EXPECT_EQ(11, Position(buffer));
  EXPECT_EQ(0u, buffer.Read(out, sizeof(out)));

  // A caller-given position reads there, whatever the buffer's own one is.
  buffer.Seek(2, GrowableBuffer::kSeekFromStart);
  off_t pos = 0;
  EXPECT_EQ(4u, buffer.Read(pos, out, 4));
  EXPECT_EQ("hell", std::string(out, 4));
  EXPECT_EQ(4, pos);
  EXPECT_EQ(2, Position(buffer));

  const off_t fixed = 9;
  EXPECT_EQ(2u, buffer.Read(fixed, out, 10));
  EXPECT_EQ("ld", std::string(out, 2));
  EXPECT_EQ(2, Position(buffer));

  // 11 equals the length, the first position with nothing to read.
  for (off_t outside : {off_t{-1}, off_t{11}, off_t{1000}}) {
    // The loop variable is modifiable and would select the advancing overload; the const copy
    // selects the fixed one.
    const off_t at = outside;
    EXPECT_EQ(0u, buffer.Read(at, out, 4));
  }
}

TEST(GrowableBufferTest, ReadIntoAnotherBufferWritesAtItsPosition) {
  GrowableBuffer source = Filled("abcdef");
  source.Seek(1, GrowableBuffer::kSeekFromStart);
  GrowableBuffer target = Filled("0123456789");
  target.Seek(2, GrowableBuffer::kSeekFromStart);

  // "bcd" replaces "234" in place, so the target keeps its length of 10 while both positions move
  // by 3.
  EXPECT_EQ(3u, source.Read(target, 3));
  EXPECT_EQ("01bcd56789", Contents(target));
  EXPECT_EQ(5, Position(target));
  EXPECT_EQ(4, Position(source));

  off_t pos = 4;
  // Two bytes remain from 4 on. They go to the target's position, 5, where the previous read left
  // it.
  EXPECT_EQ(2u, source.Read(pos, target, 10));
  EXPECT_EQ(6, pos);
  EXPECT_EQ("01bcdef789", Contents(target));

  const off_t fixed = 0;
  GrowableBuffer empty_target(128);
  EXPECT_EQ(6u, source.Read(fixed, empty_target, 100));
  EXPECT_EQ("abcdef", Contents(empty_target));
  // The reads at a given position left the source's own one at 4.
  EXPECT_EQ(4, Position(source));
}

TEST(GrowableBufferTest, SeekIsClamped) {
  // Each case runs on ten bytes, so results lie in 0..10. From the end, -3 gives 7 and -11 gives
  // -1, which is clamped to 0. The largest offset overflows when added to 4 and still has to end
  // at 10.
  const struct {
    off_t start;
    off_t offset;
    int origin;
    off_t expected;
  } kCases[] = {
      {0, 3, GrowableBuffer::kSeekFromStart, 3},
      {0, 50, GrowableBuffer::kSeekFromStart, 10},
      {0, -1, GrowableBuffer::kSeekFromStart, 0},
      {4, 3, GrowableBuffer::kSeekFromPosition, 7},
      {4, -9, GrowableBuffer::kSeekFromPosition, 0},
      {4, 9, GrowableBuffer::kSeekFromPosition, 10},
      {4, -3, GrowableBuffer::kSeekFromEnd, 7},
      {4, 1, GrowableBuffer::kSeekFromEnd, 10},
      {4, -11, GrowableBuffer::kSeekFromEnd, 0},
      {4, 2, 7, 4},  // Any other origin only clamps.
      {4, std::numeric_limits<off_t>::max(),
       GrowableBuffer::kSeekFromPosition, 10},
      {4, std::numeric_limits<off_t>::min(), GrowableBuffer::kSeekFromEnd, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.offset << " "
                                    << c.origin);
    GrowableBuffer buffer = Filled("0123456789");
    buffer.Seek(c.start, GrowableBuffer::kSeekFromStart);
    buffer.Seek(c.offset, c.origin);
    EXPECT_EQ(c.expected, Position(buffer));
  }
}

TEST(GrowableBufferTest, SetLengthStaysWithinTheStorage) {
  GrowableBuffer buffer = Filled("0123456789");
  // The requested position 8 lies beyond the new length, so it is clamped to 5.
  ASSERT_TRUE(buffer.SetLength(8, 5));
  EXPECT_EQ("01234", Contents(buffer));
  EXPECT_EQ(5, Position(buffer));
  // Shortening kept the bytes, so going back to 10 shows all of them again. The negative position
  // becomes 0.
  ASSERT_TRUE(buffer.SetLength(-3, 10));
  EXPECT_EQ("0123456789", Contents(buffer));
  EXPECT_EQ(0, Position(buffer));
  // 128 is the whole capacity and thus the largest length accepted. Bytes from 10 on were never
  // set, so only the length is checked.
  ASSERT_TRUE(buffer.SetLength(2, 128));
  EXPECT_EQ(128u, buffer.Length());

  ScopedLogCapture log;
  EXPECT_FALSE(buffer.SetLength(0, 129));
  EXPECT_EQ(128u, buffer.Length());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "beyond the capacity"));

  // The capacity is the bound, however much storage lies under it.
  GrowableBuffer grown(128);
  // These writes end at 257 bytes, with a capacity of 384 over 512 bytes of storage. A length of
  // 385 would fit the storage but must be refused.
  for (size_t size : {128, 1, 128}) {
    const std::string bytes(size, 'g');
    ASSERT_TRUE(grown.Write(bytes.data(), bytes.size()));
  }
  ASSERT_EQ(384u, grown.Capacity());
  EXPECT_FALSE(grown.SetLength(0, 385));
  EXPECT_TRUE(grown.SetLength(0, 384));
}

TEST(GrowableBufferTest, ShiftFront) {
  const struct {
    const char* name;
    std::string start;
    off_t position;
    off_t shift;
    std::string result;
    off_t new_position;
  } kCases[] = {
      {"insert three", "abc", 1, 3, std::string(3, '\0') + "abc", 4},
      {"insert into empty", "", 0, 2, std::string(2, '\0'), 2},
      {"remove two", "abcdef", 4, -2, "cdef", 2},
      {"remove past the position", "abcdef", 1, -3, "def", 0},
      {"remove more than held", "abcd", 2, -10, "", 0},
      {"most negative", "abcd", 4, std::numeric_limits<off_t>::min(), "", 0},
      {"zero", "abcd", 3, 0, "abcd", 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    GrowableBuffer buffer = Filled(c.start);
    buffer.Seek(c.position, GrowableBuffer::kSeekFromStart);
    ASSERT_TRUE(buffer.ShiftFront(c.shift));
    EXPECT_EQ(c.result, Contents(buffer));
    EXPECT_EQ(c.new_position, Position(buffer));
  }
}

TEST(GrowableBufferTest, AdoptCopyAttachAndDetach) {
  // The block must come from malloc() because the buffer later grows it with realloc() and
  // releases it with free().
  void* block = std::malloc(4);
  std::memcpy(block, "wxyz", 4);
  GrowableBuffer adopted(block, 4, 128);
  EXPECT_EQ("wxyz", Contents(adopted));
  EXPECT_EQ(4u, adopted.Capacity());
  EXPECT_EQ(0, Position(adopted));
  // Growing an adopted block goes to whole units.
  adopted.Seek(0, GrowableBuffer::kSeekFromEnd);
  ASSERT_TRUE(adopted.Write("!", 1));
  EXPECT_EQ(128u, adopted.Capacity());

  GrowableBuffer other = Filled("moved");
  other.Seek(2, GrowableBuffer::kSeekFromStart);
  // Frees the grown "wxyz!" block and takes over the other's block together with its position.
  adopted.Attach(other);
  EXPECT_EQ("moved", Contents(adopted));
  EXPECT_EQ(2, Position(adopted));
  EXPECT_EQ(nullptr, other.Ptr());
  EXPECT_EQ(0u, other.Length());
  EXPECT_EQ(0u, other.Capacity());
  adopted.Attach(adopted);  // Harmless.
  EXPECT_EQ("moved", Contents(adopted));

  size_t length = 0;
  void* detached = adopted.Detach(&length);
  EXPECT_EQ(5u, length);
  EXPECT_EQ(nullptr, adopted.Ptr());
  EXPECT_EQ(0u, adopted.Length());
  // Ownership returns to the buffer, so the test frees nothing itself. The capacity is now the 5
  // bytes passed in, not the 128 the block was grown to.
  adopted.Attach(detached, length);
  EXPECT_EQ("moved", Contents(adopted));
  EXPECT_EQ(5u, adopted.Capacity());
  EXPECT_EQ(0, Position(adopted));

  adopted.Reset();
  EXPECT_EQ(nullptr, adopted.Ptr());
  EXPECT_EQ(0u, adopted.Capacity());
  ASSERT_TRUE(adopted.Write("u", 1));
  EXPECT_EQ(128u, adopted.Capacity());  // The unit survived the reset.
}

TEST(GrowableBufferTest, EmptyBufferToReferTo) {
  EXPECT_EQ(nullptr, kEmptyGrowableBuffer.Ptr());
  EXPECT_EQ(nullptr, kEmptyGrowableBuffer.PosPtr());
  EXPECT_EQ(0u, kEmptyGrowableBuffer.Length());
  EXPECT_EQ(0u, kEmptyGrowableBuffer.Capacity());
  char out[4];
  const off_t start = 0;
  // A const buffer can only use the const Read() overloads. With a count of 0 the null storage is
  // not touched.
  EXPECT_EQ(0u, kEmptyGrowableBuffer.Read(start, out, sizeof(out)));
}

TEST(GrowableBufferTest, OverflowingSizesAreRefused) {
  GrowableBuffer buffer = Filled("abc");
  ScopedLogCapture log;
  // Capacity 128 plus the largest size_t already overflows in the addition.
  EXPECT_FALSE(buffer.AddCapacity(std::numeric_limits<size_t>::max()));
  // At position 0 the addition still fits; rounding up to units of 128 is what overflows.
  EXPECT_FALSE(buffer.AllocWrite(std::numeric_limits<size_t>::max(), true));
  // The end, one past the largest off_t, would fit a size_t but not a position.
  const off_t far = std::numeric_limits<off_t>::max();
  EXPECT_FALSE(buffer.Write(far, "x", 1));
  const off_t negative = -1;
  EXPECT_FALSE(buffer.Write(negative, "x", 1));
  EXPECT_FALSE(buffer.Write(nullptr, 2));
  // Rounding a huge request up to whole units overflows too.
  GrowableBuffer odd_unit(100);
  // 100 is not a power of two, so this takes the division path. The largest size_t less 5 leaves a
  // remainder, and the next multiple of 100 no longer fits.
  EXPECT_FALSE(odd_unit.AddCapacity(std::numeric_limits<size_t>::max() - 5));
  // The refused calls must leave contents and capacity as they were.
  EXPECT_EQ("abc", Contents(buffer));
  EXPECT_EQ(128u, buffer.Capacity());
  EXPECT_EQ(0u, odd_unit.Capacity());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "overflow"));
}

}  // namespace
