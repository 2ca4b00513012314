#include "utils/ipc/package_frame.h"

#include <vector>

#include "gtest/gtest.h"
#include "utils/ipc/test/ipc_test_support.h"

namespace ipc {
namespace {

// A package header announcing |length| body bytes.
std::string Header(uint32_t length) {
  std::string header;
  for (int shift = 0; shift < 32; shift += 8)
    header.push_back(static_cast<char>((length >> shift) & 0xFF));
  header.push_back('\0');
  return header;
}

std::vector<std::string> Drain(PackageReceiveBuffer* buffer) {
  std::vector<std::string> packages;
  std::string package;
  while (buffer->GetOnePackage(&package))
    packages.push_back(package);
  return packages;
}

TEST(PackageFrameTest, EncodesLittleEndianLengthAndZeroByte) {
  const std::string body(0x010203, 'x');
  const std::string bytes = EncodePackage(body);
  ASSERT_EQ(body.size() + kPackageHeaderSize, bytes.size());
  EXPECT_EQ(std::string("\x03\x02\x01\x00\x00", 5), bytes.substr(0, 5));
  EXPECT_EQ(std::string("\x02\x00\x00\x00\x00{}", 7), EncodePackage("{}"));
}

TEST(PackageFrameTest, SplitPackagesComeTogetherAndChunksMayHoldSeveral) {
  test::LogRecorder log;
  const std::string stream = EncodePackage("{\"a\":1}") + EncodePackage("") +
                             EncodePackage("{\"b\":2}");
  // Every way of cutting the stream in two gives the same packages.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    PackageReceiveBuffer buffer;
    buffer.Append(stream.substr(0, cut));
    std::vector<std::string> packages = Drain(&buffer);
    buffer.Append(stream.substr(cut));
    for (const std::string& package : Drain(&buffer))
      packages.push_back(package);
    EXPECT_EQ(std::vector<std::string>({"{\"a\":1}", "", "{\"b\":2}"}), packages)
        << "cut at " << cut;
    EXPECT_TRUE(buffer.empty());
  }
  EXPECT_TRUE(log.Contains("[IPC] Receive header: 7"));
}

TEST(PackageFrameTest, IncompleteBytesStay) {
  test::LogRecorder log;
  PackageReceiveBuffer buffer;
  std::string package;
  buffer.Append(Header(3).substr(0, 4));
  EXPECT_FALSE(buffer.GetOnePackage(&package));
  EXPECT_EQ(4u, buffer.buffered_bytes());
  buffer.Append(std::string("\0{}", 3));
  EXPECT_FALSE(buffer.GetOnePackage(&package));
  EXPECT_TRUE(log.Contains("[IPC] No enough buffer: 7", logging::LOG_WARNING));
  buffer.Append("]");
  ASSERT_TRUE(buffer.GetOnePackage(&package));
  EXPECT_EQ("{}]", package);
}

TEST(PackageFrameTest, LimitIsInclusiveAndOversizedPackagesAreSkippedExactly) {
  test::LogRecorder log;
  // Exactly at the limit: accepted.
  {
    PackageReceiveBuffer buffer;
    buffer.Append(EncodePackage(std::string(kMaxPackageBodySize, ' ')));
    std::string package;
    ASSERT_TRUE(buffer.GetOnePackage(&package));
    EXPECT_EQ(kMaxPackageBodySize, package.size());
  }
  // One byte over, arriving in pieces, with a package before and after it
  // and the next package starting inside the chunk that ends it.
  const std::string oversized = EncodePackage(std::string(kMaxPackageBodySize + 1, 'x'));
  const std::string stream = EncodePackage("first") + oversized + EncodePackage("next");
  const size_t cuts[] = {3, 8, 1000, 5 * 1024 * 1024, stream.size() - 6};
  PackageReceiveBuffer buffer;
  std::vector<std::string> packages;
  size_t from = 0;
  for (size_t cut : cuts) {
    buffer.Append(stream.substr(from, cut - from));
    for (const std::string& package : Drain(&buffer))
      packages.push_back(package);
    from = cut;
  }
  EXPECT_EQ(std::vector<std::string>({"first"}), packages);
  EXPECT_LT(buffer.buffered_bytes(), 10u);  // nothing of the oversized body is kept
  buffer.Append(stream.substr(from));
  packages = Drain(&buffer);
  EXPECT_EQ(std::vector<std::string>({"next"}), packages);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(0u, buffer.bytes_to_skip());
  EXPECT_TRUE(log.Contains("over the limit", logging::LOG_ERROR));
}

TEST(PackageFrameTest, OversizedHeaderAloneIsSkippedAsItsBytesArrive) {
  PackageReceiveBuffer buffer;
  buffer.Append(Header(0xFFFFFFFFu));
  std::string package;
  EXPECT_FALSE(buffer.GetOnePackage(&package));
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(0xFFFFFFFFull, buffer.bytes_to_skip());
  buffer.Append(std::string(1000, 'z'));
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(0xFFFFFFFFull - 1000, buffer.bytes_to_skip());
}

TEST(PackageFrameTest, AMessageThatBeginsAPackageEndsWhatEarlierOnesLeftUnfinished) {
  const std::string next = EncodePackage("{\"b\":2}");
  const std::string whole = EncodePackage("{\"a\":1}");
  struct Case {
    const char* what;
    std::string earlier;  // one message
    const char* log;
  } cases[] = {
      {"header of 0xFFFFFFFF alone", Header(0xFFFFFFFFu), "bytes of an oversized package never came"},
      {"oversized header with some body", Header(kMaxPackageBodySize + 1) + "{\"pad\":\"",
       "bytes of an oversized package never came"},
      {"10,000,000 announced, one byte sent", Header(10000000) + "{",
       "Unfinished package of 6 bytes dropped"},
      {"a package cut short", whole.substr(0, 9), "Unfinished package of 9 bytes dropped"},
      {"four bytes of a header", whole.substr(0, 4), "Unfinished package of 4 bytes dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::LogRecorder log;
    PackageReceiveBuffer buffer;
    buffer.Append(c.earlier);
    EXPECT_TRUE(Drain(&buffer).empty());
    buffer.Append(next + EncodePackage(""));
    EXPECT_EQ(std::vector<std::string>({"{\"b\":2}", ""}), Drain(&buffer));
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(0u, buffer.bytes_to_skip());
    EXPECT_TRUE(log.Contains(c.log, logging::LOG_ERROR));
  }

  // Messages that do not begin a package continue what is pending.
  const std::string stream = whole + next;
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    PackageReceiveBuffer buffer;
    buffer.Append(stream.substr(0, cut));
    EXPECT_TRUE(Drain(&buffer).empty());
    buffer.Append(stream.substr(cut));
    EXPECT_EQ(std::vector<std::string>({"{\"a\":1}", "{\"b\":2}"}), Drain(&buffer))
        << "cut at " << cut;
  }
}

TEST(PackageFrameTest, WhatStartsAPackage) {
  struct Case {
    std::string bytes;
    bool starts;
  } cases[] = {
      {EncodePackage("{}"), true},
      {EncodePackage(""), true},
      {Header(kMaxPackageBodySize) + "{", true},
      {Header(kMaxPackageBodySize + 1) + "{", false},
      {Header(2), false},                                   // the body's first byte not here
      {Header(2) + "[]", false},                            // not an object
      {std::string("\x02\x00\x00\x00\x01{}", 7), false},  // fifth byte not zero
      {std::string("\0\0\0\0", 4), false},
      {"\"a\":1}", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.starts, StartsWithPackage(c.bytes)) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace ipc
