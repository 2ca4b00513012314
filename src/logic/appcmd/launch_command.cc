#include "logic/appcmd/launch_command.h"

#include <cstdint>
#include <memory>

#include <google/protobuf/text_format.h>

#include "base/logging.h"

namespace appcmd {

namespace {

// Value of one character of the standard alphabet, or -1.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

// Strict standard Base64 (RFC 4648, section 4): padded to a multiple of four
// characters, padding only at the end, no whitespace, and no bits set past
// the last byte. Anything else is refused rather than half decoded.
// TODO: use base::Base64Decode once the base library has it.
bool DecodeBase64Strict(std::string_view in, std::string* out) {
  out->clear();
  if (in.size() % 4 != 0)
    return false;
  out->reserve(in.size() / 4 * 3);
  for (size_t i = 0; i < in.size(); i += 4) {
    const bool last = i + 4 == in.size();
    int values[4];
    int padding = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = in[i + j];
      if (c == '=') {
        // Only the last two characters of the last quantum may be padding.
        if (!last || j < 2)
          return false;
        ++padding;
        values[j] = 0;
        continue;
      }
      if (padding > 0)
        return false;
      values[j] = Base64Value(c);
      if (values[j] < 0)
        return false;
    }
    const uint32_t group = (static_cast<uint32_t>(values[0]) << 18) |
                           (static_cast<uint32_t>(values[1]) << 12) |
                           (static_cast<uint32_t>(values[2]) << 6) |
                           static_cast<uint32_t>(values[3]);
    if (padding == 2 && (group & 0xffff) != 0)
      return false;
    if (padding == 1 && (group & 0xff) != 0)
      return false;
    out->push_back(static_cast<char>(group >> 16));
    if (padding < 2)
      out->push_back(static_cast<char>((group >> 8) & 0xff));
    if (padding < 1)
      out->push_back(static_cast<char>(group & 0xff));
  }
  return true;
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
