// Checks the calendar CGI and calendar model schemas: declaration order,
// the plain-integer rule (no field is typed with an enumeration), the value
// sets of the enumerations that name flag bits and repetition rules, and
// the wire form of reminder times, repetition rules, busy status, calendars
// and the day layout blocks.

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include "calendar/model/qdx_calendar.pb.h"
#include "calendar/protocol/calendar_cgi.pb.h"
#include "schemas/openapi_calendar_test_util.h"

namespace {

using namespace schema_test;  // NOLINT: test helpers and protobuf names

// Reaches the file descriptor through one of the file's own generated messages, so the path string
// is not needed for the lookup and the frame test can check it independently. Another message of
// the same file would give the same pointer.
const FileDescriptor* CgiFile() {
  return CPlx_Jvk::ScheduleDetail::descriptor()->file();
}

// The same route for the model file, by way of CalOccurrence. That file imports the CGI file, so
// tests on it also lean on the CGI descriptors.
const FileDescriptor* ModelFile() {
  return pb::CalOccurrence::descriptor()->file();
}

// Drops the text up to the first dot, which here is the package: "CPlx_Jvk.Attendees.name" becomes
// "Attendees.name". A field of a nested message keeps its outer message name. With no dot, find
// gives npos, npos + 1 wraps to 0 and the whole name comes back. A package with a dot in it would
// lose just its first part.
std::string ShortName(const FieldDescriptor* field) {
  const std::string& full = field->full_name();
  return full.substr(full.find('.') + 1);
}

// ---------------------------------------------------------------------------
// File shape

TEST(CalendarCgiSchemaTest, FrameAndDeclarationOrder) {
  // Checks the frame first (path, package, syntax, imports), then message order, nested types and
  // enumerations. Counts that guard an index use ASSERT, so a wrong count ends the test before a
  // descriptor or vector is read out of range.
  const FileDescriptor* file = CgiFile();
  EXPECT_EQ("calendar/protocol/calendar_cgi.proto", file->name());
  EXPECT_EQ("CPlx_Jvk", file->package());
  EXPECT_EQ(FileDescriptor::SYNTAX_PROTO2, file->syntax());
  // The single import supplies the rich attachment type that ScheduleAttachment.items uses. The
  // count has to hold before dependency(0) is read.
  ASSERT_EQ(1, file->dependency_count());
  EXPECT_EQ("openapi/model/qdx_openapi.proto", file->dependency(0)->name());
  EXPECT_EQ(0, file->service_count());
  EXPECT_EQ(0, file->extension_count());

  // Top-level messages in declaration order, compared by index. A message inserted in the middle
  // shifts the rest, so one insertion is reported at each later position too; the first mismatch
  // is the one to look at.
  const std::vector<std::string> order = {
      // Schedule records.
      "ScheduleIndex", "Attendees", "ScheduleRepeat", "ScheduleException",
      "ScheduleExtra", "ScheduleAttachment", "ScheduleDetail",
      "ScheduleSourceInfo", "MeetingRoomParam",
      // Schedule requests and time parsing.
      "GetScheduleIdxListReq", "GetScheduleIdxListRsp",
      "GetScheduleDetailListReq", "GetScheduleDetailListRsp", "AddScheduleReq",
      "AddScheduleRsp", "ModScheduleReq", "ModScheduleRsp", "ReportRemindReq",
      "ReportRemindRsp", "TimeNLPReq", "TimeNLPDatePoint",
      "TimeNLPDateInterval", "TimeNLPRsp",
      // Calendars and sharing.
      "UsrCalendar", "CalendarDetail", "CalendarSourceInfo",
      "CalendarDetailList", "ShareInfo", "GetCalendarDetailListReq",
      "GetCalendarDetailListRsp", "AddCalendarReq", "AddCalendarRsp",
      "ModCalendarReq", "ModCalendarRsp", "GetScheduleDetailListByCalReq",
      "GetDetailReqInfo", "GetScheduleDetailListByCalRsp", "GetDetailRsqInfo",
      // Busy status, appointments, cards and holidays.
      "GetBusyStatusReq", "ExceptionInfo", "GetBusyStatusRsp", "BusyStatus",
      "TimeInterval", "AccepteeStatus", "AppointmentDetail",
      "GetAppointmentStatusReq", "GetAppointmentStatusRsp", "MessageInfo",
      "ModAppointmentStatusReq", "ModAppointmentStatusRsp",
      "ShareScheduleCardToRoomReq", "ShareScheduleCardToRoomRsp",
      "TransferXidVidReq", "TransferXidVidRsp", "GetHolidayAndWorkDayReq",
      "GetHolidayAndWorkDayRsp"};
  // The literal 56 is checked against the list and against the file separately. Both must match
  // before the loop, because order[i] is indexed with the file's count.
  ASSERT_EQ(56u, order.size());
  ASSERT_EQ(56, file->message_type_count());
  for (int i = 0; i < file->message_type_count(); ++i)
    EXPECT_EQ(order[i], file->message_type(i)->name()) << "position " << i + 1;
  // 60 is the 56 top-level messages plus the 4 nested in ScheduleSourceInfo that are checked next.
  // A type nested anywhere else would raise this total without touching the count above.
  EXPECT_EQ(60u, AllMessages(file).size());

  const Descriptor* source = CPlx_Jvk::ScheduleSourceInfo::descriptor();
  ASSERT_EQ(4, source->nested_type_count());
  EXPECT_EQ("EmailParam", source->nested_type(0)->name());
  EXPECT_EQ("MeetingParam", source->nested_type(1)->name());
  EXPECT_EQ("MsgSourceParam", source->nested_type(2)->name());
  EXPECT_EQ("LivingParam", source->nested_type(3)->name());

  // The 17 file-level enumerations. TimeType is declared inside TimeNLPRsp, so it is missing from
  // enum_type_count() and is covered by the AllEnums check that follows.
  const std::vector<std::string> enums = {
      "ScheduleIndexFlag",  "ScheduleFlag",
      "AttendeeStatus",     "RepeatType",
      "RepeatFlag",         "WeekOfMonth",
      "DayOfWeek",          "MonthOfYear",
      "DayOfMonth",         "SourceType",
      "ScheduleOpType",     "ScheduleOpMode",
      "PermissionType",     "CalendarFlag",
      "CalendarOpType",     "MakeAppointmentOpType",
      "TRANSFERXIDVID_TYPE"};
  ASSERT_EQ(static_cast<int>(enums.size()), file->enum_type_count());
  for (int i = 0; i < file->enum_type_count(); ++i)
    EXPECT_EQ(enums[i], file->enum_type(i)->name()) << "position " << i + 1;
  const std::vector<const EnumDescriptor*> all_enums = AllEnums(file);
  // 17 file-level enumerations plus the nested one make 18. Reading index 17 relies on AllEnums
  // listing the nested enumeration after the file-level ones.
  ASSERT_EQ(18u, all_enums.size());
  EXPECT_EQ("CPlx_Jvk.TimeNLPRsp.TimeType", all_enums[17]->full_name());
}

// Walks the fields of each message that AllMessages returns, applying the per-field rules on the
// way and collecting the names of string and int32 fields. The two sets are compared after the
// loops, so a field that changes type shows up as a difference in a set.
TEST(CalendarCgiSchemaTest, PlainIntegersAndFewTextOrSignedFields) {
  std::set<std::string> strings, signed_fields;
  for (const Descriptor* message : AllMessages(CgiFile())) {
    EXPECT_EQ(0, message->oneof_decl_count()) << message->full_name();
    EXPECT_EQ(0, message->extension_range_count()) << message->full_name();
    for (int i = 0; i < message->field_count(); ++i) {
      const FieldDescriptor* field = message->field(i);
      // With no required fields, a message with nothing set counts as initialized.
      // EveryMessageStartsEmpty depends on this when it expects IsInitialized() to hold.
      EXPECT_NE(FieldDescriptor::LABEL_REQUIRED, field->label());
      // In proto2 an undeclared number read into an enum field goes to the unknown fields. A plain
      // integer field keeps it as its value, which is what the rewrite cases with repeattype 4 and
      // flag 3 expect.
      EXPECT_NE(FieldDescriptor::TYPE_ENUM, field->type())
          << field->full_name();
      EXPECT_FALSE(field->has_default_value()) << field->full_name();
      // Unpacked repeated numbers carry one tag per element, and the golden bytes are written that
      // way. Making a field packed would change those bytes, though parsing accepts both forms.
      EXPECT_FALSE(field->is_packed()) << field->full_name();
      // Numbers must rise strictly from one field to the next, so declaration order and
      // field-number order agree. The first field has no predecessor and is skipped.
      if (i > 0) {
        EXPECT_LT(message->field(i - 1)->number(), field->number());
      }
      // Nothing holds the message-source record.
      EXPECT_NE(CPlx_Jvk::ScheduleSourceInfo_MsgSourceParam::descriptor(),
                field->message_type());
      // TYPE_STRING does not include TYPE_BYTES, so bytes fields stay out of this set.
      if (field->type() == FieldDescriptor::TYPE_STRING)
        strings.insert(ShortName(field));
      if (field->type() == FieldDescriptor::TYPE_INT32)
        signed_fields.insert(ShortName(field));
    }
  }
  // An exact set comparison: a new string field fails here just as a missing one does. Other
  // textual fields have to be declared as bytes.
  EXPECT_EQ((std::set<std::string>{"Attendees.name", "Attendees.corp_name",
                                   "Attendees.avator"}),
            strings);
  // The only int32 fields. A negative number in one of them takes ten bytes on the wire, which the
  // golden cases for remindertime, timezone and errcode show.
  EXPECT_EQ((std::set<std::string>{
                "ScheduleExtra.timezone", "ScheduleDetail.remindertime",
                "TimeNLPReq.timezone", "GetDetailRsqInfo.errcode"}),
            signed_fields);

  // Among the schedule records, the reminder times are the one repeated
  // scalar.
  std::set<std::string> repeated_scalars;
  // The first nine messages are the schedule records, ScheduleIndex to MeetingRoomParam. The bound
  // depends on the order checked in FrameAndDeclarationOrder and has to move if a record is added
  // to that group.
  for (int i = 0; i < 9; ++i) {
    std::vector<const Descriptor*> record;
    CollectMessages(CgiFile()->message_type(i), &record);
    for (const Descriptor* message : record) {
      for (int j = 0; j < message->field_count(); ++j) {
        const FieldDescriptor* field = message->field(j);
        // CPPTYPE_STRING covers both string and bytes, so repeated ids held as bytes are left out
        // along with repeated messages. Numbers and bools remain.
        if (field->is_repeated() &&
            field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE &&
            field->cpp_type() != FieldDescriptor::CPPTYPE_STRING) {
          repeated_scalars.insert(ShortName(field));
        }
      }
    }
  }
  EXPECT_EQ(std::set<std::string>{"ScheduleDetail.remindertime"},
            repeated_scalars);

  // The attachments are the open API's rich attachments.
  EXPECT_EQ(CPlx_Jvk::RichTextMsgAttach::descriptor(),
            CPlx_Jvk::ScheduleAttachment::descriptor()
                ->FindFieldByName("items")
                ->message_type());
}

// Mirrors the CGI frame test for the model file: frame, message order, then field rules. Here no
// message may declare nested types, so the top-level list is the complete set.
TEST(CalendarModelSchemaTest, FrameAndDeclarationOrder) {
  const FileDescriptor* file = ModelFile();
  EXPECT_EQ("calendar/model/qdx_calendar.proto", file->name());
  EXPECT_EQ("pb", file->package());
  ASSERT_EQ(1, file->dependency_count());
  EXPECT_EQ("calendar/protocol/calendar_cgi.proto",
            file->dependency(0)->name());
  const std::vector<std::string> order = {"CalOccurrence",
                                          "CalReminder",
                                          "CalReminderList",
                                          "CalOccurrenceList",
                                          "CalEventNoticeCardMessage",
                                          "CalEventShareMessage",
                                          "CalEventRemindMessage",
                                          "CalAppointmentBlock",
                                          "CalAppointmentBlocks",
                                          "CalCalendarBook",
                                          "CalOneDayLayoutBlocks",
                                          "CalOneLayoutItem"};
  // Guards order[i] in the loop below, since the loop runs to the file's count and not to the
  // list's.
  ASSERT_EQ(static_cast<int>(order.size()), file->message_type_count());
  for (int i = 0; i < file->message_type_count(); ++i) {
    EXPECT_EQ(order[i], file->message_type(i)->name()) << "position " << i + 1;
    EXPECT_EQ(0, file->message_type(i)->nested_type_count());
    EXPECT_EQ(0, file->message_type(i)->enum_type_count());
  }
  ASSERT_EQ(2, file->enum_type_count());
  EXPECT_EQ("CalCardType", file->enum_type(0)->name());
  EXPECT_EQ("CalCalendarType", file->enum_type(1)->name());
  // The no-enum and no-default rules hold for the model as well, so CalCardType and
  // CalCalendarType name numbers that are stored in plain integer fields.
  for (const FieldDescriptor* field : AllFields(file)) {
    EXPECT_NE(FieldDescriptor::TYPE_ENUM, field->type()) << field->full_name();
    EXPECT_FALSE(field->has_default_value()) << field->full_name();
  }
  // Comparing descriptor pointers proves that the model field uses the very message type from the
  // CGI file and not a look-alike declared in the model. The cal field below is checked in the
  // same way.
  EXPECT_EQ(CPlx_Jvk::ScheduleDetail::descriptor(),
            pb::CalOccurrence::descriptor()
                ->FindFieldByName("event")
                ->message_type());
  EXPECT_EQ(CPlx_Jvk::CalendarDetail::descriptor(),
            pb::CalEventNoticeCardMessage::descriptor()
                ->FindFieldByName("cal")
                ->message_type());
}

// ---------------------------------------------------------------------------
// Enumerations

struct CalendarEnumCase {
  // Includes the package and any enclosing message, as in "CPlx_Jvk.TimeNLPRsp.TimeType", because
  // the descriptor pool is searched by full name. It has to name the same enumeration as is_valid.
  const char* name;  // full name
  // The generated IsValid function. It takes an int and not the enumeration type, so one pointer
  // type fits each case and undeclared numbers can be passed in.
  bool (*is_valid)(int);
  std::vector<int> values;   // every declared number, in declaration order
  std::vector<int> invalid;  // numbers in the gaps and just outside
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// CalendarEnumCase. Without it a failing case would be printed as raw bytes and not by name.
void PrintTo(const CalendarEnumCase& c, std::ostream* os) {
  *os << c.name;
}

// Single-bit values from bit first to bit last, both included: Bits(0, 4) gives 1, 2, 4, 8, 16.
// The highest usable bit is 30, since 1 << 31 does not fit a positive int; DayOfMonth goes right
// up to that limit. If first is above last the result is empty.
std::vector<int> Bits(int first, int last) {
  std::vector<int> out;
  for (int bit = first; bit <= last; ++bit)
    out.push_back(1 << bit);
  return out;
}

// Consecutive numbers with both ends included: CalendarRange(1, 4) gives 1, 2, 3, 4. It suits
// enumerations that count, where Bits suits those that name flag bits.
std::vector<int> CalendarRange(int first, int last) {
  std::vector<int> out;
  for (int i = first; i <= last; ++i)
    out.push_back(i);
  return out;
}

// One fixture for the CGI and the model enumerations; the two instantiations below differ in their
// prefix, which keeps the test names apart.
class CalendarEnumTest : public testing::TestWithParam<CalendarEnumCase> {};

TEST_P(CalendarEnumTest, ValidityAcceptsExactlyTheDeclaredNumbers) {
  const CalendarEnumCase& c = GetParam();
  // Looks the enumeration up by name at run time. A misspelt name or one that is not linked in
  // gives null, and the ASSERT stops before it is dereferenced.
  const EnumDescriptor* type =
      DescriptorPool::generated_pool()->FindEnumTypeByName(c.name);
  ASSERT_NE(nullptr, type) << c.name;
  // Equal counts protect c.values[i] in the loop. Together with the position-by-position
  // comparison they also make the list exact: a value added to the schema fails here even if the
  // listed ones still match.
  ASSERT_EQ(static_cast<int>(c.values.size()), type->value_count());
  for (int i = 0; i < type->value_count(); ++i) {
    EXPECT_EQ(c.values[i], type->value(i)->number()) << type->value(i)->name();
    EXPECT_TRUE(c.is_valid(c.values[i])) << c.values[i];
  }
  // Each rejected number is tried against the generated function and against the descriptor, so
  // the two views of the enumeration have to agree.
  for (int number : c.invalid) {
    EXPECT_FALSE(c.is_valid(number)) << number;
    EXPECT_EQ(nullptr, type->FindValueByNumber(number)) << number;
  }
  // Negative numbers are tried for each enumeration here, so the invalid lists need to hold just
  // zero, gaps and numbers past the end.
  EXPECT_FALSE(c.is_valid(-1));
  EXPECT_FALSE(c.is_valid(INT32_MIN));
}

// For the flag enumerations the invalid lists include sums of declared bits: 3 is 1 + 2, and 24 in
// RepeatFlag is 8 + 16. IsValid accepts single declared numbers, so it cannot be used to test a
// combined mask. In DayOfMonth, 1073741823 is bits 0 to 29 all set, one below the last declared
// value. RepeatType has a real gap at 4.
INSTANTIATE_TEST_SUITE_P(
    Cgi,
    CalendarEnumTest,
    testing::Values(CalendarEnumCase{"CPlx_Jvk.TimeNLPRsp.TimeType",
                             &CPlx_Jvk::TimeNLPRsp_TimeType_IsValid,
                             CalendarRange(0, 3),
                             {4}},
                    CalendarEnumCase{"CPlx_Jvk.ScheduleIndexFlag",
                             &CPlx_Jvk::ScheduleIndexFlag_IsValid,
                             {1, 2},
                             {0, 3}},
                    CalendarEnumCase{"CPlx_Jvk.ScheduleFlag",
                             &CPlx_Jvk::ScheduleFlag_IsValid,
                             {1, 2, 4, 8, 2048, 4096, 8192, 16384, 32768},
                             {0, 3, 16, 32, 64, 128, 256, 512, 1024, 65536}},
                    CalendarEnumCase{"CPlx_Jvk.AttendeeStatus",
                             &CPlx_Jvk::AttendeeStatus_IsValid,
                             CalendarRange(0, 4),
                             {5}},
                    CalendarEnumCase{"CPlx_Jvk.RepeatType",
                             &CPlx_Jvk::RepeatType_IsValid,
                             {0, 1, 2, 3, 5, 6, 7},
                             {4, 8}},
                    CalendarEnumCase{"CPlx_Jvk.RepeatFlag",
                             &CPlx_Jvk::RepeatFlag_IsValid,
                             {8, 16},
                             {0, 1, 24, 32}},
                    CalendarEnumCase{"CPlx_Jvk.WeekOfMonth",
                             &CPlx_Jvk::WeekOfMonth_IsValid,
                             Bits(0, 4),
                             {0, 3, 32}},
                    CalendarEnumCase{"CPlx_Jvk.DayOfWeek",
                             &CPlx_Jvk::DayOfWeek_IsValid,
                             Bits(0, 7),
                             {0, 3, 256}},
                    CalendarEnumCase{"CPlx_Jvk.MonthOfYear",
                             &CPlx_Jvk::MonthOfYear_IsValid,
                             Bits(0, 11),
                             {0, 3, 4096}},
                    CalendarEnumCase{"CPlx_Jvk.DayOfMonth",
                             &CPlx_Jvk::DayOfMonth_IsValid,
                             Bits(0, 30),
                             {0, 3, 6, 1073741823}},
                    CalendarEnumCase{"CPlx_Jvk.SourceType",
                             &CPlx_Jvk::SourceType_IsValid,
                             CalendarRange(1, 11),
                             {0, 12}},
                    CalendarEnumCase{"CPlx_Jvk.ScheduleOpType",
                             &CPlx_Jvk::ScheduleOpType_IsValid,
                             CalendarRange(1, 4),
                             {0, 5}},
                    CalendarEnumCase{"CPlx_Jvk.ScheduleOpMode",
                             &CPlx_Jvk::ScheduleOpMode_IsValid,
                             {1, 2},
                             {0, 3}},
                    CalendarEnumCase{"CPlx_Jvk.PermissionType",
                             &CPlx_Jvk::PermissionType_IsValid,
                             {1, 2, 3},
                             {0, 4}},
                    CalendarEnumCase{"CPlx_Jvk.CalendarFlag",
                             &CPlx_Jvk::CalendarFlag_IsValid,
                             {1, 2, 4, 8, 8192},
                             {0, 16, 4096, 16384}},
                    CalendarEnumCase{"CPlx_Jvk.CalendarOpType",
                             &CPlx_Jvk::CalendarOpType_IsValid,
                             {1, 2, 3},
                             {0, 4}},
                    CalendarEnumCase{"CPlx_Jvk.MakeAppointmentOpType",
                             &CPlx_Jvk::MakeAppointmentOpType_IsValid,
                             {1, 2},
                             {0, 3}},
                    CalendarEnumCase{"CPlx_Jvk.TRANSFERXIDVID_TYPE",
                             &CPlx_Jvk::TRANSFERXIDVID_TYPE_IsValid,
                             {1, 2},
                             {0, 3}}));

// The same checks for the model's two enumerations. Both start at 1, so 0 is listed as invalid
// next to the first number past the end.
INSTANTIATE_TEST_SUITE_P(Model,
                         CalendarEnumTest,
                         testing::Values(CalendarEnumCase{"pb.CalCardType",
                                                  &pb::CalCardType_IsValid,
                                                  CalendarRange(1, 9),
                                                  {0, 10}},
                                         CalendarEnumCase{"pb.CalCalendarType",
                                                  &pb::CalCalendarType_IsValid,
                                                  CalendarRange(1, 3),
                                                  {0, 4}}));

// An unset integer field reads as 0. For the three enumerations named here that equals a declared
// value; for the others it matches none, so code that converts such a field has to expect a number
// without a name.
TEST(CalendarCgiSchemaTest, OnlyThreeEnumsHaveZero) {
  std::set<std::string> with_zero;
  for (const EnumDescriptor* type : AllEnums(CgiFile())) {
    if (type->FindValueByNumber(0) != nullptr)
      with_zero.insert(type->name());
  }
  EXPECT_EQ((std::set<std::string>{"TimeType", "AttendeeStatus", "RepeatType"}),
            with_zero);
}

// Pins names and numbers that other code compiles against, including the unusual spellings UNKNOW
// and NomalModified. Correcting a spelling would leave the wire bytes alone but break callers and
// text output.
TEST(CalendarCgiSchemaTest, ValueNamesKeepTheirSpelling) {
  EXPECT_EQ("UNKNOW",
            CPlx_Jvk::TimeNLPRsp_TimeType_Name(CPlx_Jvk::TimeNLPRsp::UNKNOW));
  // 2048 is bit 11 in two unrelated enumerations: an exception flag here and December below. Month
  // m is 1 << (m - 1), so January is 1 and December 2048; days follow the same rule, so day 31 is
  // 1 << 30, or 1073741824.
  EXPECT_EQ(2048, CPlx_Jvk::ScheFlag_Exception);
  EXPECT_EQ(1, CPlx_Jvk::MonthOfYear_January);
  EXPECT_EQ(2048, CPlx_Jvk::MonthOfYear_December);
  EXPECT_EQ(1, CPlx_Jvk::DayOfMonth_1);
  EXPECT_EQ(1073741824, CPlx_Jvk::DayOfMonth_31);
  // Bit 7, one past the seven bits 0 to 6, so this value lies outside the weekday range of the
  // mask.
  EXPECT_EQ(128, CPlx_Jvk::DayOfWeek_LastDayOfMonth);
  EXPECT_EQ(16, CPlx_Jvk::WeekOfMonth_Last);
  EXPECT_EQ(6, pb::Card_NomalModified);
  EXPECT_EQ(2, pb::CalCalendarType_Lumora);
}

// ---------------------------------------------------------------------------
// Wire form

class CalendarGoldenTest : public testing::TestWithParam<GoldenCase> {};

// A golden case holds the full message name, the content in protobuf text format and the
// serialized bytes in hex. Spaces in the hex just group the bytes for reading.
TEST_P(CalendarGoldenTest, WritesAndReadsTheseBytes) {
  ExpectGolden(GetParam());
}

// A tag is the field number times 8 plus the wire type, so remindertime, field 8 as a varint, has
// tag 0x40. Negative int32 values are sign-extended to 64 bits before encoding, so the smallest
// value takes ten bytes while the largest takes five. A repeated element of 0 is still written, as
// 4000.
INSTANTIATE_TEST_SUITE_P(
    Reminders,
    CalendarGoldenTest,
    testing::Values(
        // Reminder times: signed and unpacked, -1 in ten bytes.
        GoldenCase{"CPlx_Jvk.ScheduleDetail",
                   "remindertime: 15 remindertime: -1",
                   "400f 40ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.ScheduleDetail", "remindertime: 0", "4000"},
        GoldenCase{"CPlx_Jvk.ScheduleDetail",
                   "remindertime: -2147483648 remindertime: 2147483647",
                   "40 80808080f8ffffffff01 40 ffffffff07"},
        GoldenCase{"CPlx_Jvk.ScheduleIndex",
                   "sign_remindtime: 1 recent_remindtime: 2 "
                   "recent_eventtime: 3",
                   "4801 5002 5803"},
        GoldenCase{"CPlx_Jvk.ReportRemindReq", "schedule_ids: \"a\" ids: 5",
                   "0805 120161"}));

// repeatdayofweek 34 is 2 + 32, bits 1 and 5, written as 0x22. repeatuntil 4102444800 is above the
// signed 32-bit maximum of 2147483647 but fits an unsigned field in five varint bytes. Zero and
// false are written when set explicitly, as in "0800 5000", because proto2 tracks presence. An
// empty exceptioninfo still counts as an element and is written as 1a00.
INSTANTIATE_TEST_SUITE_P(
    Recurrence,
    CalendarGoldenTest,
    testing::Values(
        // A weekly rule on Monday and Friday, the last week, in December, on
        // day 31, never ending: the enumerations name the bits, the fields
        // hold the numbers.
        GoldenCase{"CPlx_Jvk.ScheduleRepeat",
                   "repeattype: 1 repeatflag: 16 repeatinterval: 2 "
                   "repeatuntil: 4102444800 repeatweekofmonth: 16 "
                   "repeatdayofweek: 34 repeatmonthofyear: 2048 "
                   "repeatdayofmonth: 1073741824 is_custom: true",
                   "0801 1010 2002 2880ae99a40f 3010 3822 408010 "
                   "488080808004 5001"},
        GoldenCase{"CPlx_Jvk.ScheduleRepeat", "repeattype: 0 is_custom: false",
                   "0800 5000"},
        GoldenCase{"CPlx_Jvk.ScheduleExtra",
                   "timezone: -1 repeatinfo { repeattype: 5 } "
                   "exceptioninfo { starttime: 1 } exceptioninfo {} "
                   "create_name: \"c\"",
                   "08ffffffffffffffffff01 12020805 1a020801 1a00 2a0163"},
        GoldenCase{"CPlx_Jvk.ScheduleException",
                   "flag: 2048 except_schedule_id: \"x\"", "188010 2a0178"},
        GoldenCase{"CPlx_Jvk.Attendees",
                   "exception {} exception { flag: 1 } avator: \"\\377\"",
                   "2a00 2a021801 5201ff"}));

// A sub-record is written as tag, length, content. In the attachment case the item is 7 bytes: 5
// for the link and 2 for the empty mini_app. The id 300 needs two varint bytes, ac 02: the low
// seven bits, 44, with the continuation bit set, then 2.
INSTANTIATE_TEST_SUITE_P(
    Schedules,
    CalendarGoldenTest,
    testing::Values(
        // Field-number order, whatever the order of setting; no field 13.
        GoldenCase{"CPlx_Jvk.ScheduleDetail",
                   "meeting_roombooked {} attach { items { type: 2 } } "
                   "source_info {} extrainfo {} remindertime: 5 attendees {} "
                   "idxinfo {} schedule_id: \"s\" create_vid: 1",
                   "0a0173 1200 1801 2200 4005 4a00 6200 7204 0a020802 7a00"},
        GoldenCase{"CPlx_Jvk.ScheduleAttachment",
                   "items { link { title: \"t\" } mini_app {} }",
                   "0a07 22030a0174 4200"},
        GoldenCase{"CPlx_Jvk.ScheduleSourceInfo",
                   "living { livingid: 1 } emails { is_sender: false } "
                   "meeting_param { is_online: 2 }",
                   "32022000 4202 1802 4a02 0801"},
        GoldenCase{"CPlx_Jvk.TimeNLPReq", "timezone: -1",
                   "10 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.ModScheduleReq", "optype: 0", "0800"},
        GoldenCase{"CPlx_Jvk.ModScheduleReq", "detail {}", "1200"},
        GoldenCase{"CPlx_Jvk.GetScheduleIdxListRsp", "idxlist {} idxlist {}",
                   "0a00 0a00"},
        GoldenCase{"CPlx_Jvk.GetScheduleDetailListReq",
                   "id: 1 id: 300 schedule_id: \"\"", "0a00 2001 20ac02"},
        GoldenCase{"CPlx_Jvk.TimeNLPRsp",
                   "type: 2 date_interval { begin_ts: 1 end_ts: 2 }",
                   "0802 1a04 0801 1002"}));

// Empty strings that were set are kept: a title of "" gives 1a00, and two empty cal_id elements
// give 0a00 twice. Text order does not matter, so describe (field 5) comes out before shares (6)
// and flag (7).
INSTANTIATE_TEST_SUITE_P(
    Calendars,
    CalendarGoldenTest,
    testing::Values(
        GoldenCase{"CPlx_Jvk.ShareInfo", "permission: 0", "1800"},
        GoldenCase{"CPlx_Jvk.CalendarDetail", "title: \"\"", "1a00"},
        GoldenCase{"CPlx_Jvk.CalendarDetail",
                   "flag: 1 shares { vid: 2 } describe: \"d\"",
                   "2a0164 32020802 3801"},
        GoldenCase{"CPlx_Jvk.UsrCalendar", "cal_id: \"A\"", "2a0141"},
        GoldenCase{"CPlx_Jvk.GetDetailRsqInfo", "errcode: -1",
                   "18 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.GetCalendarDetailListReq",
                   "cal_id: \"\" cal_id: \"\"", "0a00 0a00"},
        GoldenCase{"CPlx_Jvk.ModCalendarReq", "detail {} optype: 3",
                   "0803 1200"}));

// corpid has field number 100, so its tag is 800, which takes two bytes: a0 06. That explains the
// status length 0x0b: 2 bytes for vid, 6 for the interval and 3 for corpid. The bytes field
// schdueleids carries ff 00 unchanged, embedded zero included.
INSTANTIATE_TEST_SUITE_P(
    BusyStatus,
    CalendarGoldenTest,
    testing::Values(
        GoldenCase{"CPlx_Jvk.BusyStatus", "vid: 5 corpid: 7", "0805 a00607"},
        GoldenCase{"CPlx_Jvk.GetBusyStatusRsp",
                   "status { corpid: 7 time_interval { start_time: 1 "
                   "end_time: 2 } vid: 5 }",
                   "0a0b 0805 12040801 1002 a00607"},
        GoldenCase{"CPlx_Jvk.GetBusyStatusReq",
                   "vids: 1 vids: 2 start_time: 10 end_time: 20 corpids: 7 "
                   "corpids: 8 exception { schdueleids: \"a\" "
                   "schdueleids: \"b\" }",
                   "0801 0802 100a 1814 2807 2808 3206 0a0161 0a0162"},
        GoldenCase{"CPlx_Jvk.GetBusyStatusReq", "start_time: 0 end_time: 0",
                   "1000 1800"},
        GoldenCase{"CPlx_Jvk.ExceptionInfo", "schdueleids: \"\\377\\000\"",
                   "0a02ff00"},
        GoldenCase{"CPlx_Jvk.GetHolidayAndWorkDayRsp",
                   "holidays: 1 holidays: 2", "0801 0802"},
        GoldenCase{"CPlx_Jvk.MessageInfo", "send_time: 4294967295",
                   "18 ffffffff0f"},
        GoldenCase{"CPlx_Jvk.ShareScheduleCardToRoomReq",
                   "invite_id: 3 room_id: 1 person_id: 2 schedule_id: \"s\"",
                   "0a0173 1001 1802 2003"}));

// rrule has field number 1000; its tag 1000 * 8 + 2 = 8002 encodes as c2 3e and comes after the
// lower-numbered fields. Repeated corpids keep duplicates, so 1 and 1 give two entries.
INSTANTIATE_TEST_SUITE_P(
    Model,
    CalendarGoldenTest,
    testing::Values(
        GoldenCase{"pb.CalOccurrence", "rrule: \"x\"", "c23e0178"},
        GoldenCase{"pb.CalOccurrence",
                   "rrule: \"r\" calendar_book {} event {} starttime: 1",
                   "0a00 1001 4a00 c23e0172"},
        GoldenCase{"pb.CalAppointmentBlock",
                   "start: 0 stop: 0 columns: 0 index: 0",
                   "0800 1000 1800 2000"},
        GoldenCase{"pb.CalAppointmentBlock",
                   "vids: 5 vids: 7 corpids: 1 corpids: 1",
                   "2805 2807 3001 3001"},
        GoldenCase{"pb.CalAppointmentBlocks", "blocks {} blocks { index: 1 }",
                   "0a00 0a022001"},
        GoldenCase{"pb.CalEventNoticeCardMessage",
                   "cal { usr_cal {} } abstract: \"a\" type: 7",
                   "1007 2a0161 32024200"},
        GoldenCase{"pb.CalOccurrenceList",
                   "calOccurrence {} calOccurrence { color: 1 }",
                   "0a00 0a022001"},
        GoldenCase{"pb.CalOneLayoutItem", "occurrence { rrule: \"\" } stop: 2",
                   "1002 2a03c23e00"}));

class CalendarRewriteTest : public testing::TestWithParam<RewriteCase> {};

// A rewrite case holds the message name, the input bytes, the text they read as and the bytes
// written back. Input and output differ where parsing accepts a form that the serializer does not
// produce.
TEST_P(CalendarRewriteTest, ReadsAndWritesBack) {
  ExpectRewrite(GetParam());
}

// Unknown fields do not show in the expected text but are written back after the known ones, so
// 6805 moves behind schedule_id. CalendarDetail 0801 is unknown because field 1 is
// length-delimited there, not a varint. A singular sub-record that arrives twice is merged: two
// usr_cal pieces of 2 bytes become one of 4. A bool sent as 2 reads as true and is written as 1.
// Packed and unpacked runs of one field join in arrival order.
INSTANTIATE_TEST_SUITE_P(
    Calendar,
    CalendarRewriteTest,
    testing::Values(
        // Packed reminder times read like unpacked ones, in arrival order.
        RewriteCase{"CPlx_Jvk.ScheduleDetail", "420b 0fffffffffffffffffff01",
                    "remindertime: 15 remindertime: -1",
                    "400f 40ffffffffffffffffff01"},
        RewriteCase{"CPlx_Jvk.ScheduleDetail", "4001 42020203 4004",
                    "remindertime: 1 remindertime: 2 remindertime: 3 "
                    "remindertime: 4",
                    "4001 4002 4003 4004"},
        // A five-byte negative reads as the same value.
        RewriteCase{"CPlx_Jvk.ScheduleDetail", "40 ffffffff0f",
                    "remindertime: -1", "40 ffffffffffffffffff01"},
        RewriteCase{"CPlx_Jvk.ScheduleDetail", "6805 0a0141",
                    "schedule_id: \"A\"", "0a0141 6805"},
        RewriteCase{"CPlx_Jvk.ScheduleExtra", "2007", "", "2007"},
        RewriteCase{"CPlx_Jvk.ScheduleSourceInfo", "5001 5a00", "",
                    "5001 5a00"},
        // The enumerations constrain nothing on the wire.
        RewriteCase{"CPlx_Jvk.ScheduleRepeat", "0804 3803",
                    "repeattype: 4 "
                    "repeatdayofweek: 3",
                    "0804 3803"},
        RewriteCase{"CPlx_Jvk.ScheduleIndex", "3003", "flag: 3", "3003"},
        RewriteCase{"CPlx_Jvk.ScheduleRepeat", "5002", "is_custom: true",
                    "5001"},
        RewriteCase{"CPlx_Jvk.GetScheduleDetailListReq", "2203 01ac02",
                    "id: 1 id: 300", "2001 20ac02"},
        RewriteCase{"CPlx_Jvk.ReportRemindReq", "120161 0a0105",
                    "ids: 5 schedule_ids: \"a\"", "0805 120161"},
        RewriteCase{"CPlx_Jvk.ReportRemindRsp", "0801", "", "0801"},
        RewriteCase{"CPlx_Jvk.ModScheduleReq", "1001", "", "1001"},
        RewriteCase{"CPlx_Jvk.BusyStatus", "a00607 0805", "vid: 5 corpid: 7",
                    "0805 a00607"},
        RewriteCase{"CPlx_Jvk.GetBusyStatusReq", "0a020102 0803 2a020708",
                    "vids: 1 vids: 2 vids: 3 corpids: 7 corpids: 8",
                    "0801 0802 0803 2807 2808"},
        RewriteCase{"CPlx_Jvk.GetHolidayAndWorkDayRsp", "0a020102",
                    "holidays: 1 holidays: 2", "0801 0802"},
        RewriteCase{"CPlx_Jvk.GetHolidayAndWorkDayRsp",
                    "0803 0a020102 1005 0804",
                    "holidays: 3 holidays: 1 holidays: 2 holidays: 4 "
                    "workdays: 5",
                    "0803 0801 0802 0804 1005"},
        RewriteCase{"CPlx_Jvk.CalendarDetail", "32020801 1a0174 32020802 5001",
                    "title: \"t\" shares { vid: 1 } shares { vid: 2 }",
                    "1a0174 32020801 32020802 5001"},
        RewriteCase{"CPlx_Jvk.CalendarDetail", "42020801 42021002 0a00",
                    "cal_id: \"\" usr_cal { id: 1 create_time: 2 }",
                    "0a00 4204 0801 1002"},
        RewriteCase{"CPlx_Jvk.CalendarDetail", "0801", "", "0801"},
        RewriteCase{"pb.CalOccurrence", "c23e0178 1001",
                    "starttime: 1 rrule: \"x\"", "1001 c23e0178"},
        RewriteCase{"pb.CalEventShareMessage", "1001 1a00 220178",
                    "title: \"x\"", "220178 1001 1a00"},
        RewriteCase{"pb.CalAppointmentBlock", "2a020507", "vids: 5 vids: 7",
                    "2805 2807"},
        RewriteCase{"pb.CalAppointmentBlock", "2805 2a020709 3202 0102",
                    "vids: 5 vids: 7 vids: 9 corpids: 1 corpids: 2",
                    "2805 2807 2809 3001 3002"}));

// Builds each message of both files by name, nested ones included through AllMessages. An empty
// result shows that nothing is present in a new message; explicit zeros are written, so a field
// set at construction would show up as bytes.
TEST(CalendarWireTest, EveryMessageStartsEmpty) {
  for (const FileDescriptor* file : {CgiFile(), ModelFile()}) {
    for (const Descriptor* type : AllMessages(file)) {
      std::unique_ptr<Message> message = NewMessage(type->full_name());
      ASSERT_NE(nullptr, message) << type->full_name();
      EXPECT_EQ("", message->SerializeAsString()) << type->full_name();
      EXPECT_TRUE(message->IsInitialized()) << type->full_name();
    }
  }
}

// -1 costs 1 tag byte plus 10 varint bytes, 11 in all; adding 15 costs 1 + 1 more, giving 13. The
// round trip then shows that sign and order survive.
TEST(CalendarWireTest, ReminderTimeSizeCountsElevenBytesForNegatives) {
  CPlx_Jvk::ScheduleDetail detail;
  detail.add_remindertime(-1);
  EXPECT_EQ(11u, detail.ByteSizeLong());
  detail.add_remindertime(15);
  EXPECT_EQ(13u, detail.ByteSizeLong());
  CPlx_Jvk::ScheduleDetail back;
  ASSERT_TRUE(back.ParseFromString(detail.SerializeAsString()));
  ASSERT_EQ(2, back.remindertime_size());
  EXPECT_EQ(-1, back.remindertime(0));
  EXPECT_EQ(15, back.remindertime(1));
}

// Target and source overlap on subject, attendees, remindertime and idxinfo, and the source alone
// has the room and the attachment. This way one merge exercises overwriting, appending, merging
// and creating.
TEST(CalendarWireTest, ScheduleDetailMergeAppendsAndMergesSubRecords) {
  CPlx_Jvk::ScheduleDetail target;
  target.set_subject("old");
  target.add_attendees()->set_vid(1);
  target.add_remindertime(5);
  target.mutable_idxinfo()->set_starttime(100);
  CPlx_Jvk::ScheduleDetail source;
  source.set_subject("new");
  source.add_attendees()->set_vid(2);
  source.add_remindertime(10);
  source.mutable_idxinfo()->set_endtime(200);
  source.mutable_meeting_roombooked()->set_roomname("r");
  source.mutable_attach()->add_items()->set_order(3);
  // MergeFrom overwrites singular scalars set in the source, appends repeated fields and merges
  // sub-records field by field. The starttime of 100 survives because the source's idxinfo has no
  // starttime; CopyFrom would have lost it.
  target.MergeFrom(source);

  EXPECT_EQ("new", target.subject());
  ASSERT_EQ(2, target.attendees_size());
  EXPECT_EQ(2u, target.attendees(1).vid());
  ASSERT_EQ(2, target.remindertime_size());
  EXPECT_EQ(10, target.remindertime(1));
  EXPECT_EQ(100u, target.idxinfo().starttime());
  EXPECT_EQ(200u, target.idxinfo().endtime());
  EXPECT_EQ("r", target.meeting_roombooked().roomname());
  ASSERT_EQ(1, target.attach().items_size());
  EXPECT_EQ(3u, target.attach().items(0).order());
}

// Reading an unset sub-record returns a shared default instance and does not create one, so
// chained getters work without null checks. The address comparisons prove that it is the shared
// object and not a fresh empty copy.
TEST(CalendarWireTest, UnsetSubRecordsReadAsDefaults) {
  CPlx_Jvk::ScheduleDetail detail;
  EXPECT_FALSE(detail.has_extrainfo());
  EXPECT_FALSE(detail.extrainfo().has_repeatinfo());
  EXPECT_EQ(0u, detail.extrainfo().repeatinfo().repeattype());
  EXPECT_EQ(&CPlx_Jvk::ScheduleRepeat::default_instance(),
            &detail.extrainfo().repeatinfo());
  CPlx_Jvk::AddCalendarReq add;
  EXPECT_EQ(&CPlx_Jvk::CalendarDetail::default_instance(), &add.detail());
  EXPECT_FALSE(add.detail().has_usr_cal());
  // Still empty after add.detail() was read. Calling mutable_detail() would have marked the field
  // present and written an empty record.
  EXPECT_EQ("", add.SerializeAsString());
  // Two levels deep: the default occurrence has no event either, so its getter falls through to
  // the default ScheduleDetail.
  pb::CalReminder reminder;
  EXPECT_EQ(&CPlx_Jvk::ScheduleDetail::default_instance(),
            &reminder.occurrence().event());
}

TEST(CalendarWireTest, DeepNestingFailsTheEnclosingParse) {
  // A schedule inside an occurrence inside a reminder: cutting the last
  // byte of the innermost schedule fails the whole list.
  pb::CalReminderList list;
  list.add_reminder()->mutable_occurrence()->mutable_event()->set_subject("s");
  // A single field is set at the innermost level, so the last byte of the output is the "s" of the
  // subject, with the lengths of the enclosing records in front of it.
  std::string bytes = list.SerializeAsString();
  ASSERT_TRUE(list.ParseFromString(bytes));
  // Replacing the last character keeps the lengths intact, so the parse must still succeed. This
  // shows that the failure below comes from the missing byte and not from changed content.
  bytes.back() = 'x';  // still well formed
  ASSERT_TRUE(list.ParseFromString(bytes));
  // The length prefixes still count the removed byte, so the enclosing records now claim more data
  // than there is and the parse returns false.
  bytes.resize(bytes.size() - 1);
  EXPECT_FALSE(list.ParseFromString(bytes));
}

// The C++ generator lower-cases field names for accessors, so calOccurrence becomes
// add_caloccurrence, while the descriptor and the text format keep the declared spelling.
TEST(CalendarWireTest, LowerCamelFieldUsesLowerCaseAccessors) {
  pb::CalOccurrenceList list;
  list.add_caloccurrence()->set_rrule("r");
  EXPECT_EQ("calOccurrence",
            pb::CalOccurrenceList::descriptor()->field(0)->name());
  // The occurrence is 4 bytes long: the two-byte rrule tag c2 3e, length 1 and "r" (0x72).
  EXPECT_EQ("0a04c23e0172", Hex(list.SerializeAsString()));
}

}  // namespace
