#include "network/tcp_packet_serialization.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "network/loopback_peers_test_util.h"

namespace network {
namespace {

using Framing = LengthPrefixPacketSerialization<int>;
using test::Frame;

struct ParseCase {
  const char* name;
  std::string buffer;
  size_t consumed;
  size_t declared;
  size_t received;
  std::string body;
  bool complete;
};

TEST(LengthPrefixPacketSerializationTest, Vectors) {
  const ParseCase cases[] = {
      {"empty buffer", "", 0, 0, 0, "", false},
      {"three bytes", std::string("\0\0\0", 3), 0, 0, 0, "", false},
      {"empty body", std::string("\0\0\0\0", 4), 4, 0, 0, "", false},
      {"partial body", std::string("\0\0\0\x05" "abc", 7), 0, 5, 3, "", false},
      {"prefix only", std::string("\0\0\0\x05", 4), 0, 5, 0, "", false},
      {"whole frame", std::string("\0\0\0\x03" "xyz", 7), 7, 3, 3, "xyz", true},
      {"frame and more", std::string("\0\0\0\x02" "hi" "\0\0", 8), 6, 2, 2, "hi", true},
      {"256-byte body", Frame(std::string(256, 'q')), 260, 256, 256, std::string(256, 'q'),
       true},
      {"binary body", Frame(std::string("\0\xff\x80", 3)), 7, 3, 3,
       std::string("\0\xff\x80", 3), true},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_refptr<TcpPacketSerialization> packet = new Framing();
    EXPECT_EQ(c.consumed, packet->Parse(c.buffer));
    EXPECT_EQ(c.declared, packet->GetDeclaredLength());
    EXPECT_EQ(c.received, packet->GetReceivedLength());
    EXPECT_EQ(c.body, packet->GetBody());
    EXPECT_EQ(c.complete, packet->IsComplete());
    EXPECT_FALSE(packet->IsBroken());
    EXPECT_EQ(0u, packet->GetSequence());
    EXPECT_TRUE(packet->MatchesSequence(0));
    EXPECT_FALSE(packet->MatchesSequence(2));
  }
}

// What the connection does with its receive buffer after each read.
std::vector<std::string> Cut(std::string* stream, std::vector<size_t>* progress) {
  std::vector<std::string> packets;
  for (;;) {
    scoped_refptr<TcpPacketSerialization> packet = new Framing();
    size_t consumed = packet->Parse(*stream);
    if (consumed == 0) {
      if (progress)
        progress->push_back(packet->GetReceivedLength());
      return packets;
    }
    stream->erase(0, consumed);
    packets.push_back(packet->GetBody());
  }
}

TEST(LengthPrefixPacketSerializationTest, FramesSplitAcrossReads) {
  const std::string wire = Frame("first packet") + Frame("second");
  std::string stream;
  std::vector<std::string> packets;
  std::vector<size_t> progress;
  // One byte per read: every frame completes exactly once.
  for (char byte : wire) {
    stream.push_back(byte);
    for (std::string& p : Cut(&stream, &progress))
      packets.push_back(p);
  }
  EXPECT_EQ((std::vector<std::string>{"first packet", "second"}), packets);
  EXPECT_TRUE(stream.empty());
  // Received lengths climb while the first body arrives.
  EXPECT_EQ(0u, progress[3]);
  EXPECT_EQ(5u, progress[8]);
}

TEST(LengthPrefixPacketSerializationTest, MergedFramesComeOutOneByOne) {
  std::string stream = Frame("a") + Frame("") + Frame("ccc") + Frame("dd").substr(0, 5);
  EXPECT_EQ((std::vector<std::string>{"a", "", "ccc"}), Cut(&stream, nullptr));
  // The unfinished fourth frame stays for the next read.
  EXPECT_EQ(5u, stream.size());
}

TEST(LengthPrefixPacketSerializationTest, OversizedFramesAreBroken) {
  struct {
    const char* name;
    std::string prefix;
    bool broken;
  } cases[] = {
      {"exactly 16 MiB", std::string("\x01\x00\x00\x00", 4), false},
      {"16 MiB + 1", std::string("\x01\x00\x00\x01", 4), true},
      {"2 GiB - 1", std::string("\x7f\xff\xff\xff", 4), true},
      {"top bit set", std::string("\x80\x00\x00\x00", 4), true},
      {"all ones", std::string("\xff\xff\xff\xff", 4), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_refptr<TcpPacketSerialization> packet = new Framing();
    EXPECT_EQ(0u, packet->Parse(c.prefix + "body"));
    EXPECT_EQ(c.broken, packet->IsBroken());
    EXPECT_FALSE(packet->IsComplete());
    if (c.broken) {
      // Nothing of the body is counted: there is nothing to wait for.
      EXPECT_EQ(0u, packet->GetReceivedLength());
    } else {
      EXPECT_EQ(4u, packet->GetReceivedLength());
    }
  }
}

}  // namespace
}  // namespace network
