#include "logic/appcmd/launch_command.h"

#include <memory>

#include <google/protobuf/text_format.h>

#include "base/base64.h"
#include "base/logging.h"

namespace appcmd {

namespace {

// Strict standard Base64 (RFC 4648, section 4): padded to a multiple of four
// characters, padding only at the end, no whitespace, and no bits set past
// the last byte. Anything else is refused rather than half decoded.
// base::Base64Decode checks all but the last: it ignores bits set past the
// last byte, so the text must also be the one encoding of what it decodes to.
bool DecodeBase64Strict(std::string_view in, std::string* out) {
  return base::Base64Decode(in, out) && base::Base64Encode(*out) == in;
}

// Prints a bytes field as its length only.
class LengthOnlyPrinter final
    : public google::protobuf::TextFormat::FastFieldValuePrinter {
 public:
  void PrintBytes(
      const std::string& value,
      google::protobuf::TextFormat::BaseTextGenerator* generator) const override {
    generator->PrintString("<" + std::to_string(value.size()) + " bytes>");
  }
};

}  // namespace

voipapp::CmdInfo DecodeLaunchCommand(std::string_view text,
                                     LaunchCommandStatus* status) {
  voipapp::CmdInfo command;
  LaunchCommandStatus result = LaunchCommandStatus::kOk;
  std::string bytes;
  if (!DecodeBase64Strict(text, &bytes)) {
    LOG(ERROR) << "failed to base64 decode";
    result = LaunchCommandStatus::kNotBase64;
  } else if (!command.ParseFromString(bytes)) {
    LOG(ERROR) << "failed to deserialize " << command.GetTypeName();
    result = LaunchCommandStatus::kNotCmdInfo;
  }
  if (status)
    *status = result;
  return command;
}

std::string LaunchCommandLogText(const voipapp::CmdInfo& command) {
  voipapp::CmdInfo shown = command;
  if (shown.has_proxy_info()) {
    shown.mutable_proxy_info()->clear_username();
    shown.mutable_proxy_info()->clear_password();
  }

  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  // The printer takes ownership of the field printer when it accepts it.
  auto ticket_printer = std::make_unique<LengthOnlyPrinter>();
  if (printer.RegisterFieldValuePrinter(
          voipapp::MeetingInfo::descriptor()->FindFieldByName("sdkbuffer"),
          ticket_printer.get())) {
    ticket_printer.release();
  } else if (shown.has_meeting_info()) {
    // Without the length printer the ticket would be printed whole.
    shown.mutable_meeting_info()->clear_sdkbuffer();
  }

  std::string text;
  printer.PrintToString(shown, &text);
  // Single-line mode ends every field with a blank.
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

}  // namespace appcmd
