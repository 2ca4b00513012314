/*
 * Checks the content predicates against literal numbers and against the enumerators the proto
 * declares, and the flag predicates against single and combined bits. The boundary table covers
 * values next to each marker, while two walks over the protobuf descriptor count or collect what
 * each predicate accepts. A type newly declared inside a range therefore changes a count here, and
 * the expected number has to change with it.
 */
#include "model/proto/qdx_message_content.h"

#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace lumora {
namespace message_model {
namespace {

// Types are written as numbers instead of enumerators, so a renumbered marker shows up as a
// failure. The rows sit on a marker or right beside it, where a strict comparison differs from an
// inclusive one.
TEST(MessageContentTest, RangesAtTheirBoundaries) {
  const struct {
    uint32_t type;
    bool normal;
    bool control;
    bool command;
    bool app_command;
  } kCases[] = {
      {0, true, false, false, false},
      {39, true, false, false, false},  // undeclared, still ordinary
      {999, true, false, false, false},   // kNormalEnd
      {1000, false, false, false, false},  // kControlBegin
      {1001, false, true, false, false},
      {1998, false, true, false, false},
      {1999, false, false, false, false},  // kControlEnd
      {2000, false, false, false, false},  // kCmdBegin
      {2001, false, false, true, false},
      {2071, false, false, true, false},
      {2100, false, false, true, false},   // kAppCmdBegin
      {2101, false, false, true, true},
      {2498, false, false, true, true},
      {2499, false, false, true, false},   // kAppCmdEnd
      {2998, false, false, true, false},
      {2999, false, false, false, false},  // kCmdEnd
      {9999, false, false, false, false},  // kBoundary
      {std::numeric_limits<uint32_t>::max(), false, false, false, false},
  };
  for (const auto& c : kCases) {
    // Names the row's type in a failure, since the four expectations below look alike for each
    // row.
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.normal, IsNormalContent(c.type));
    EXPECT_EQ(c.control, IsControlContent(c.type));
    EXPECT_EQ(c.command, IsCommandContent(c.type));
    EXPECT_EQ(c.app_command, IsAppCommandContent(c.type));
  }
}

// Every declared control, command and application command falls in its
// range.
TEST(MessageContentTest, DeclaredValuesFallInTheirRanges) {
  // The descriptor holds declared values only, so gaps such as 39 do not enter the counts.
  const auto* types = pb::ContentType_descriptor();
  int normal = 0, control = 0, command = 0, app = 0;
  for (int i = 0; i < types->value_count(); ++i) {
    const uint32_t type = static_cast<uint32_t>(types->value(i)->number());
    // Each bool adds 0 or 1, and one type may add to two counters: 2101 is both a command and an
    // app command.
    normal += IsNormalContent(type);
    control += IsControlContent(type);
    command += IsCommandContent(type);
    app += IsAppCommandContent(type);
  }
  EXPECT_EQ(165 + 1, normal);  // kNormalEnd counts as ordinary
  EXPECT_EQ(56, control);
  // The sum is 137: 20 plain commands, the two app markers and the 115 app commands nested between
  // them.
  EXPECT_EQ(20 + 2 + 115, command);  // the app-command markers are commands
  EXPECT_EQ(115, app);
}

TEST(MessageContentTest, MediaSets) {
  // Names are collected instead of numbers so that a mismatch prints which type is extra or
  // absent.
  std::set<std::string> image, voice, media;
  const auto* types = pb::ContentType_descriptor();
  for (int i = 0; i < types->value_count(); ++i) {
    const auto* value = types->value(i);
    const uint32_t type = static_cast<uint32_t>(value->number());
    if (IsImageContent(type))
      image.insert(value->name());
    if (IsVoiceContent(type))
      voice.insert(value->name());
    if (IsMediaOrFileContent(type))
      media.insert(value->name());
  }
  EXPECT_EQ((std::set<std::string>{"kContentImage", "kContentImageCDN",
                                   "kContentImageQdxBZT",
                                   "kContentImageQdxBZTEncrypt"}),
            image);
  EXPECT_EQ((std::set<std::string>{"kVoice", "kVoiceCDN", "kContentVoiceQdxBZT",
                                   "kContentVoiceQdxBZTEncrypt"}),
            voice);
  // Image and voice supply eight of the eighteen; five of the other ten are checked by name below.
  EXPECT_EQ(18u, media.size());
  for (const std::string& name : image)
    EXPECT_EQ(1u, media.count(name)) << name;
  for (const std::string& name : voice)
    EXPECT_EQ(1u, media.count(name)) << name;
  for (const char* name : {"kVideo", "kContentFile", "kContentFileQdxBZTQyDisk",
                           "kVideoFullCDN", "kContentVideoQdxBZTEncrypt"})
    EXPECT_EQ(1u, media.count(name)) << name;
  EXPECT_FALSE(IsImageContent(pb::kImage));  // the old kind is not in the set
  EXPECT_FALSE(IsMediaOrFileContent(pb::kFile));
}

TEST(MessageContentTest, RevokeByAckNeedsBothBits) {
  // 4128 is 4096 + 32. Either part alone is refused below, and an unrelated bit on top changes
  // nothing.
  EXPECT_TRUE(IsRevokedByAck(4128));
  EXPECT_TRUE(IsRevokedByAck(4128 | pb::kHasRead));
  EXPECT_FALSE(IsRevokedByAck(pb::kRevoke));
  EXPECT_FALSE(IsRevokedByAck(4096));
  EXPECT_TRUE(HasFlag(pb::kRevoke | pb::kHasRead, pb::kRevoke));
  EXPECT_FALSE(HasFlag(pb::kHasRead, pb::kRevoke));
  // The top bit of the signed word.
  EXPECT_TRUE(HasFlag(static_cast<int32_t>(0x80000000u | pb::kKfTips),
                      pb::kKfTips));
}

// Goes through four states: nothing set, flag only, flag with extension, extension only. Just the
// third is a quote.
TEST(MessageContentTest, QuoteNeedsFlagAndExtension) {
  pb::Message message;
  EXPECT_FALSE(IsQuoteMessage(message));
  message.set_flag(pb::kQuoteMessage);
  EXPECT_FALSE(IsQuoteMessage(message));
  // Asking for the mutable extension is enough to make it present; its fields stay unset, because
  // only presence is tested.
  message.mutable_extra_content()->MutableExtension(pb::QUOTE_MESSAGE);
  EXPECT_TRUE(IsQuoteMessage(message));
  // Replaces the whole flag word, so the quote bit is gone while the extension remains.
  message.set_flag(pb::kHasRead);
  EXPECT_FALSE(IsQuoteMessage(message));
}

}  // namespace
}  // namespace message_model
}  // namespace lumora
