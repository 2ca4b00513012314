/*
 * Checks the stream id text for own and remote streams, and that the factory returns either four
 * objects or none.
 */
#include "logic/voiptalk/voip_impl/imeeting/meeting_factory.h"

#include "gtest/gtest.h"
#include "logic/voiptalk/voip_impl/imeeting/stream_id.h"

namespace imeeting {
namespace {

TEST(StreamIdTest, Table) {
  // Own ids leave the member id out, so 7 and 4294967295 give the same text. The largest id must
  // print in full; a signed conversion would give "video-in--1".
  struct Case {
    bool is_screen;
    bool is_self;
    uint32_t member_id;
    const char* expected;
  } const cases[] = {
      {false, true, 7, "video-out"},
      {true, true, 7, "sub-video-out"},
      {true, true, 4294967295u, "sub-video-out"},
      {false, false, 42, "video-in-42"},
      {true, false, 42, "sub-video-in-42"},
      {false, false, 4294967295u, "video-in-4294967295"},
      {true, false, 0, "sub-video-in-0"},
  };
  for (const Case& c : cases) {
    // A failure prints the three inputs run together: a remote screen of member 42 shows as 1042.
    EXPECT_EQ(c.expected, StreamId(c.is_screen, c.is_self, c.member_id))
        << c.is_screen << c.is_self << c.member_id;
  }
  EXPECT_TRUE(IsScreenStreamId("sub-video-in-3"));
  EXPECT_FALSE(IsScreenStreamId("video-in-3"));
}

TEST(MeetingFactoryTest, BothEnginesGiveFourObjects) {
  for (MeetingType type : {kMeetingTypeLumora, kMeetingTypeRkv}) {
    MeetingEngine engine = IMeetingFactory::CreateMeetingEngine(type);
    EXPECT_TRUE(engine.channel) << type;
    EXPECT_TRUE(engine.audio_device) << type;
    EXPECT_TRUE(engine.video_device) << type;
    EXPECT_TRUE(engine.render) << type;
  }
}

TEST(MeetingFactoryTest, OtherTypesGiveNothing) {
  // Neither value is an enumerator, but the enum's fixed int32_t type can hold both, so the
  // factory's default branch is reached.
  for (int type : {2, -1}) {
    MeetingEngine engine = IMeetingFactory::CreateMeetingEngine(static_cast<MeetingType>(type));
    EXPECT_FALSE(engine.channel) << type;
    EXPECT_FALSE(engine.audio_device) << type;
    EXPECT_FALSE(engine.video_device) << type;
    EXPECT_FALSE(engine.render) << type;
  }
}

}  // namespace
}  // namespace imeeting
