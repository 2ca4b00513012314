/*
 * Checks how VOIPTcpSerialization turns packets into frames and back, at the level of single
 * bytes. A frame is a 16-byte big-endian header (total length, header length, version, command,
 * sequence) followed by the body. Expected input comes from two builders: one spells headers by
 * hand, so that lengths can lie, and the other runs the real writer. Frames then go through read
 * or CheckFrame, and the result code, the packet and the log are compared. The random test at the
 * end ties both entry points together on memory that faults when overrun.
 */
#include "logic/voiptalk/voipsdk/protocol/helper/voip_tcp_serialization.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "common/buffer/hi_buffer.h"
#include "common/test/log_capture_test_util.h"
#include "login/auth/test/crypto_test_support.h"

namespace {

using crypto_test::Hex;
using crypto_test::U;
using crypto_test::Unhex;

std::string Bytes(const HIBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.GetData()),
                     static_cast<size_t>(buffer.GetLength()));
}

// Formats the five fields as 32 hex digits and decodes them to 16 raw bytes. Nothing is checked
// against a body, so a test can declare lengths that do not match what follows.
std::string Header(uint32_t total, uint16_t header_len, uint16_t version,
                   uint32_t command, uint32_t seq) {
  // 32 digits and the terminating zero need 33 characters, so 40 leaves room.
  char hex[40];
  snprintf(hex, sizeof(hex), "%08x%04x%04x%08x%08x", total, header_len, version,
           command, seq);
  return Unhex(hex);
}

std::unique_ptr<VOIPTcpPacket> Read(const std::string& frame, int* rc) {
  VOIPTcpSerialization serialization;
  // Starts from a non-null junk pointer so that read has to store null itself when it fails. If it
  // left the argument alone, the unique_ptr below would hold address 1 and the checks for an empty
  // result would fail.
  VOIPTcpPacket* packet = reinterpret_cast<VOIPTcpPacket*>(0x1);
  *rc = serialization.read(U(frame), static_cast<int>(frame.size()), &packet);
  return std::unique_ptr<VOIPTcpPacket>(packet);
}

std::string Write(unsigned command, unsigned seq, const std::string& body) {
  VOIPTcpSessionPacket packet;
  packet.setCommand(command);
  packet.setStSeq(seq);
  packet.setBody(body);
  HIBuffer out;
  VOIPTcpSerialization serialization;
  // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot be used in a
  // function that returns a string.
  EXPECT_EQ(serialization.write(out, &packet), kVoipFrameOk);
  return Bytes(out);
}

// Bytes that end exactly where an unreadable page begins: a read past
// their end faults in every build, with or without a sanitizer.
class GuardedBytes final {
 public:
  // Maps the readable pages plus one more and then takes all access away from the last one. On
  // failure the object stays constructed with a null base_, so callers must test ok() before
  // placing anything.
  explicit GuardedBytes(size_t capacity) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages, since protection works per page: with 4096-byte pages a capacity
    // of 8 becomes (8 + 4095) / 4096 * 4096 = 4096. A capacity of 0 gives 0 and is raised to one
    // page below.
    readable_ = (capacity + page_ - 1) / page_ * page_;
    if (readable_ == 0)
      readable_ = page_;
    void* mapping = mmap(nullptr, readable_ + page_, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
      return;
    base_ = static_cast<unsigned char*>(mapping);
    if (mprotect(base_ + readable_, page_, PROT_NONE) != 0) {
      // Without the guard page an overrun would go unnoticed, so the mapping is given up and ok()
      // reports false.
      munmap(base_, readable_ + page_);
      base_ = nullptr;
    }
  }
  ~GuardedBytes() {
    if (base_)
      munmap(base_, readable_ + page_);
  }
  // The object owns its mapping; a copy would unmap the same range a second time.
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  bool ok() const { return base_ != nullptr; }
  // The rounded size, which can be larger than the capacity asked for.
  size_t capacity() const { return readable_; }
  // Copies |bytes| so that their last byte is the last readable one.
  const unsigned char* Place(const std::string& bytes) {
    // Needs ok() and at most capacity() bytes, otherwise the start lies before the mapping. With
    // 4096 readable bytes "abc" lands at offsets 4093 to 4095, and index 3 is the first byte of
    // the guard page. Each call overwrites the same tail, so an earlier result does not survive
    // the next call.
    unsigned char* start = base_ + readable_ - bytes.size();
    std::copy(bytes.begin(), bytes.end(), start);
    return start;
  }

 private:
  size_t page_ = 0;
  size_t readable_ = 0;
  unsigned char* base_ = nullptr;
};

// Decodes up to four bytes independently of the serializer, so that the random test does not check
// read against itself. The caller must make sure that at + size stays within the string. The bytes
// 03 e8 give (3 << 8) | 0xe8 = 1000; the unsigned cast keeps e8 from being sign-extended.
uint32_t BigEndian(const std::string& bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Proves the guard itself first: if reading one byte too far did not kill the process, the random
// test could not notice an overrun. The volatile variable keeps the read from being optimised
// away, and the empty pattern accepts whatever the dying child prints.
TEST(VoipTcpSerializationTest, GuardedBytesFaultOnTheFirstByteBehind) {
  GuardedBytes guarded(8);
  ASSERT_TRUE(guarded.ok());
  const unsigned char* bytes = guarded.Place("abc");
  EXPECT_EQ('c', bytes[2]);
  EXPECT_DEATH(
      {
        volatile unsigned char behind = bytes[3];
        (void)behind;
      },
      "");
}

TEST(VoipTcpSerializationTest, NewPacketIsAllZero) {
  VOIPTcpSessionPacket packet;
  EXPECT_EQ(packet.getTotalLen(), 0u);
  EXPECT_EQ(packet.getHeaderLenField(), 0u);
  EXPECT_EQ(packet.getVersion(), 0u);
  EXPECT_EQ(packet.getCommand(), 0u);
  EXPECT_EQ(packet.getStSeq(), 0u);
  EXPECT_TRUE(packet.getBody().empty());
  // The fixed header size is already 16 here, while the header length field above stays 0 until
  // the packet is written or read.
  EXPECT_EQ(packet.getHeaderlen(), 16u);
}

// The total counts header and body: 16 + 3 = 19 = 0x13 for "abc", and just 0x10 with an empty
// body. Header length 0x10 and version 0x0a are filled in by write, as the helper does not set
// them.
TEST(VoipTcpSerializationTest, WritesTheKnownFrames) {
  EXPECT_EQ(Hex(Write(1000, 7, "abc")),
            "00000013" "0010" "000a" "000003e8" "00000007" "616263");
  EXPECT_EQ(Hex(Write(6, 0xFFFFFFFFu, "")),
            "00000010" "0010" "000a" "00000006" "ffffffff");
}

TEST(VoipTcpSerializationTest, WriteAppendsBehindWhatTheBufferHolds) {
  VOIPTcpSessionPacket packet;
  packet.setCommand(1001);
  packet.setBody("xy");
  HIBuffer out;
  out.AppendString("prefix");
  ASSERT_EQ(VOIPTcpSerialization().write(out, &packet), kVoipFrameOk);
  EXPECT_EQ(Bytes(out).substr(0, 6), "prefix");
  EXPECT_EQ(Bytes(out).substr(6), Write(1001, 0, "xy"));
  // write also stores the computed fields in the packet. The total is 16 + 2 = 18; the six bytes
  // of "prefix" do not count.
  EXPECT_EQ(packet.getTotalLen(), 18u);
  EXPECT_EQ(packet.getHeaderLenField(), 16u);
  EXPECT_EQ(packet.getVersion(), 10u);
}

TEST(VoipTcpSerializationTest, RoundTrip) {
  // 70000 bytes do not fit a 16-bit length, so all of the total's wider field has to survive the
  // trip.
  const std::string body = crypto_test::Pattern(70000);
  int rc = 0;
  auto packet = Read(Write(10000, 123456789, body), &rc);
  ASSERT_EQ(rc, kVoipFrameOk);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->getCommand(), 10000u);
  EXPECT_EQ(packet->getStSeq(), 123456789u);
  EXPECT_EQ(packet->getBody(), body);
  EXPECT_EQ(packet->getTotalLen(), body.size() + 16);
}

// The body starts where the header length says; version and command are
// taken as they come.
TEST(VoipTcpSerializationTest, ReadsWhateverTheHeaderDeclares) {
  // In the first case the total is 25 = 20 + 5, and the four bytes "skip" between offsets 16 and
  // 20 belong to the header. Where both lengths are 20 the body is empty, and "zz" behind a total
  // of 17 is left out of the body.
  struct Case {
    const char* name;
    std::string frame;
    uint16_t version;
    uint32_t command;
    std::string body;
  } cases[] = {
      {"header length 20", Header(25, 20, 10, 1000, 1) + "skip" + "hello", 10,
       1000, "hello"},
      {"version 11", Header(18, 16, 11, 1000, 1) + "ok", 11, 1000, "ok"},
      {"unknown command", Header(17, 16, 10, 1000000006, 1) + "k", 10, 1000000006,
       "k"},
      {"header length equals total", Header(20, 20, 10, 5, 1) + "abcd", 10, 5, ""},
      {"trailing bytes beyond the frame", Header(17, 16, 10, 5, 1) + "k" + "zz",
       10, 5, "k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int rc = -100;
    auto packet = Read(c.frame, &rc);
    ASSERT_EQ(rc, kVoipFrameOk);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->getVersion(), c.version);
    EXPECT_EQ(packet->getCommand(), c.command);
    EXPECT_EQ(packet->getBody(), c.body);
  }
}

TEST(VoipTcpSerializationTest, RefusesFramesThatCannotBeRead) {
  // Bad lengths are malformed even when bytes are missing too: the case over 4 MiB supplies a bare
  // header and is still not called truncated. Truncated means the lengths are plausible but the
  // data stops early, as with 3 body bytes where 20 - 16 = 4 are declared.
  struct Case {
    const char* name;
    std::string frame;
    int expected;
  } cases[] = {
      {"nothing", "", kVoipFrameTruncated},
      {"fifteen bytes", Header(16, 16, 10, 1, 1).substr(0, 15), kVoipFrameTruncated},
      {"total under 16", Header(15, 16, 10, 1, 1), kVoipFrameMalformed},
      {"total zero", Header(0, 16, 10, 1, 1), kVoipFrameMalformed},
      {"header under 16", Header(20, 8, 10, 1, 1) + "abcd", kVoipFrameMalformed},
      {"header over total", Header(20, 21, 10, 1, 1) + "abcde", kVoipFrameMalformed},
      {"total over 4 MiB", Header((4u << 20) + 1, 16, 10, 1, 1), kVoipFrameMalformed},
      {"total 0xFFFFFFFF", Header(0xFFFFFFFFu, 16, 10, 1, 1), kVoipFrameMalformed},
      {"body cut short", Header(20, 16, 10, 1, 1) + "abc", kVoipFrameTruncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created anew for each case, so the check at the end of the loop shows that this very refusal
    // logged something.
    ScopedLogCapture log;
    int rc = 0;
    auto packet = Read(c.frame, &rc);
    EXPECT_EQ(rc, c.expected);
    EXPECT_FALSE(packet);
    EXPECT_FALSE(log.lines().empty());
  }
}

TEST(VoipTcpSerializationTest, AcceptsAFrameOfExactlyFourMiB) {
  // The limit includes the header and is itself allowed: 4194304 - 16 body bytes plus 16 give
  // exactly 4194304. One more is refused in the test above.
  const std::string body((4u << 20) - 16, 'b');
  int rc = 0;
  auto packet = Read(Write(1000, 1, body), &rc);
  ASSERT_EQ(rc, kVoipFrameOk);
  EXPECT_EQ(packet->getBody().size(), body.size());
}

TEST(VoipTcpSerializationTest, CheckFrameTellsTheConnectionWhatToDo) {
  using S = VOIPTcpSerialization;
  const std::string good = Write(1000, 7, "abc");
  // The total is reported as soon as four bytes are there, even while the frame is incomplete or
  // malformed; with three it stays 0. Six bytes are enough to judge the header length: 8 is under
  // 16, and 0x15 = 21 is over the total of 20. Two frames in a row still give 19, the length of
  // the first.
  struct Case {
    const char* name;
    std::string bytes;
    S::FrameCheck expected;
    uint32_t total;
  } cases[] = {
      {"three bytes", good.substr(0, 3), S::kFrameIncomplete, 0},
      {"length only", good.substr(0, 4), S::kFrameIncomplete, 19},
      {"header partly", good.substr(0, 10), S::kFrameIncomplete, 19},
      {"body partly", good.substr(0, 18), S::kFrameIncomplete, 19},
      {"whole", good, S::kFrameComplete, 19},
      {"whole and the next", good + good, S::kFrameComplete, 19},
      // Known bad from the first four bytes: no waiting on them.
      {"total under 16, four bytes", Unhex("0000000f"), S::kFrameMalformed, 15},
      {"total over 4 MiB, four bytes", Unhex("00400001"), S::kFrameMalformed,
       (4u << 20) + 1},
      {"header under 16", Unhex("000000140008"), S::kFrameMalformed, 20},
      {"header over total", Unhex("000000140015"), S::kFrameMalformed, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t total = 0;
    EXPECT_EQ(S::CheckFrame(U(c.bytes), c.bytes.size(), &total), c.expected);
    EXPECT_EQ(total, c.total);
  }
}

TEST(VoipTcpSerializationTest, ReadFromBufferLeavesTheBytesToTheCaller) {
  HIBuffer in;
  in.AppendString(Write(1000, 9, "reply"));
  VOIPTcpPacket* raw = nullptr;
  ASSERT_EQ(VOIPTcpSerialization().read(in, &raw), kVoipFrameOk);
  // The caller owns the packet that read hands out, so it is wrapped right after the result is
  // checked.
  std::unique_ptr<VOIPTcpPacket> packet(raw);
  EXPECT_EQ(packet->getBody(), "reply");
  // The buffer still owns and holds its frame.
  EXPECT_EQ(Bytes(in), Write(1000, 9, "reply"));
}

// Random bytes, and good frames with bytes changed or cut: read agrees with
// CheckFrame, never reads outside the bytes it was given, and a frame it
// reads has the fields its header spells.
TEST(VoipTcpSerializationTest, RandomInputNeverCrashes) {
  // A fixed seed repeats the same inputs on every run, so a failing iteration can be reproduced.
  std::mt19937 rng(71);
  const std::string seeds[] = {Write(1000, 7, "abc"), Write(6, 1, ""),
                               Write(10000, 3, crypto_test::Pattern(100))};
  ScopedLogCapture quiet;
  // Large enough for all inputs below: the longest seed is 16 + 100 = 116 bytes, and the random
  // strings stay under 40.
  GuardedBytes guarded(256);
  ASSERT_TRUE(guarded.ok());
  int read_whole = 0;
  for (int i = 0; i < 5000; ++i) {
    std::string bytes;
    if (i % 2 == 0) {
      bytes.resize(rng() % 40);
      for (char& c : bytes)
        c = static_cast<char>(rng());
      // Four fully random length bytes nearly always exceed 4 MiB and would be refused at once.
      // Here the total becomes 0 to 47 and the header length 0 to 39, so that valid and slightly
      // wrong lengths both occur.
      if (bytes.size() >= 6 && rng() % 2) {
        // Lengths near the interesting range.
        bytes[0] = bytes[1] = bytes[2] = 0;
        bytes[3] = static_cast<char>(rng() % 48);
        bytes[4] = 0;
        bytes[5] = static_cast<char>(rng() % 40);
      }
    } else {
      bytes = seeds[rng() % 3];
      // Either one byte is overwritten, which can leave the frame readable, or the frame is cut to
      // a strictly shorter length, which cannot.
      if (rng() % 2)
        bytes[rng() % bytes.size()] = static_cast<char>(rng());
      else
        bytes.resize(rng() % bytes.size());
    }
    ASSERT_LE(bytes.size(), guarded.capacity());
    const unsigned char* exact = guarded.Place(bytes);
    uint32_t total = 0;
    const auto check = VOIPTcpSerialization::CheckFrame(exact, bytes.size(), &total);
    VOIPTcpPacket* raw = nullptr;
    const int rc = VOIPTcpSerialization().read(exact, static_cast<int>(bytes.size()), &raw);
    std::unique_ptr<VOIPTcpPacket> packet(raw);
    // Both functions apply the length rules, and a connection that waits for kFrameComplete relies
    // on read then succeeding. The next check ties the packet to the result code: one exists
    // exactly on success.
    ASSERT_EQ(rc == kVoipFrameOk, check == VOIPTcpSerialization::kFrameComplete);
    ASSERT_EQ(rc == kVoipFrameOk, packet != nullptr);
    if (!packet)
      continue;
    ++read_whole;
    // The fields as the header spells them, the body from the header's end
    // to the frame's end.
    const uint32_t total_len = BigEndian(bytes, 0, 4);
    const uint32_t header_len = BigEndian(bytes, 4, 2);
    ASSERT_EQ(total, total_len);
    ASSERT_EQ(packet->getTotalLen(), total_len);
    ASSERT_EQ(packet->getHeaderLenField(), header_len);
    ASSERT_EQ(packet->getVersion(), BigEndian(bytes, 6, 2));
    ASSERT_EQ(packet->getCommand(), BigEndian(bytes, 8, 4));
    ASSERT_EQ(packet->getStSeq(), BigEndian(bytes, 12, 4));
    ASSERT_EQ(packet->getBody(), bytes.substr(header_len, total_len - header_len));
  }
  // Enough whole frames that their fields were compared.
  EXPECT_GT(read_whole, 500);
}

}  // namespace
