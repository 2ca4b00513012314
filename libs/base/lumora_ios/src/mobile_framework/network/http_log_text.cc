#include "network/http_log_text.h"

#include <algorithm>
#include <string>

#include "base/strings/string_util.h"

namespace network {
namespace log_text {

void AppendLengthForLog(size_t size, std::string* out) {
  char digits[24];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size > 0);
  out->push_back('<');
  while (count > 0)
    out->push_back(digits[--count]);
  out->append(" bytes>");
}

std::string LengthForLog(size_t size) {
  return "<" + std::to_string(size) + " bytes>";
}

std::string LeadingSpace(const std::string& text) {
  size_t end = 0;
  while (end < text.size() && IsSpace(text[end]))
    ++end;
  return text.substr(0, end);
}

std::string Trimmed(const std::string& text) {
  std::string trimmed;
  base::TrimWhitespaceASCII(text, base::TRIM_ALL, &trimmed);
  return trimmed;
}

bool IsCode(const std::string& text) {
  return text.size() <= kLongestCode && AllOf(text, IsCodeChar);
}

bool IsIdentifier(const std::string& text) {
  if (text.empty() || text.size() > kLongestCode || !(IsLetter(text[0]) || text[0] == '_'))
    return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return IsAlnum(c) || c == '_' || c == '-' || c == '.' || c == ':'; });
}

bool IsNumber(const std::string& text) {
  return text.size() <= 20 && AllOf(text, IsDigit);
}

bool IsStatusName(const std::string& name) {
  static const char* const kNames[] = {"error", "code",      "errcode", "errorcode", "status", "statuscode",
                                       "errno", "result",    "resultcode", "retcode", "ret",  "reason",
                                       "errortype", "requestid", "hostid", "traceid"};
  if (name.size() > 32)
    return false;
  std::string folded;
  for (char c : name) {
    if (c != '_' && c != '-')
      folded += Lower(c);
  }
  for (const char* known : kNames) {
    if (folded == known)
      return true;
  }
  return false;
}

bool IsReasonPhrase(const std::string& text) {
  static const char* const kPhrases[] = {
      "Continue", "Switching Protocols", "OK", "Created", "Accepted", "Non-Authoritative Information",
      "No Content", "Reset Content", "Partial Content", "Multiple Choices", "Moved Permanently", "Found",
      "Moved Temporarily", "See Other", "Not Modified", "Use Proxy", "Temporary Redirect", "Permanent Redirect",
      "Bad Request", "Unauthorized", "Payment Required", "Forbidden", "Not Found", "Method Not Allowed",
      "Not Acceptable", "Proxy Authentication Required", "Request Timeout", "Request Time-out", "Conflict",
      "Gone", "Length Required", "Precondition Failed", "Content Too Large", "Payload Too Large",
      "Request Entity Too Large", "URI Too Long", "Request-URI Too Large", "Request-URI Too Long",
      "Unsupported Media Type", "Range Not Satisfiable", "Requested Range Not Satisfiable", "Expectation Failed",
      "I'm a teapot", "Misdirected Request", "Unprocessable Content", "Unprocessable Entity", "Locked",
      "Failed Dependency", "Too Early", "Upgrade Required", "Precondition Required", "Too Many Requests",
      "Request Header Fields Too Large", "Request Header Or Cookie Too Large", "Unavailable For Legal Reasons",
      "Internal Server Error", "Not Implemented", "Bad Gateway", "Service Unavailable",
      "Service Temporarily Unavailable", "Gateway Timeout", "Gateway Time-out", "HTTP Version Not Supported",
      "Variant Also Negotiates", "Insufficient Storage", "Loop Detected", "Not Extended",
      "Network Authentication Required", "Connection Established"};
  if (text.size() > 40)
    return false;
  for (const char* phrase : kPhrases) {
    if (base::EqualsCaseInsensitiveASCII(text, phrase))
      return true;
  }
  return false;
}

bool IsStatusPhrase(const std::string& text) {
  if (text.size() >= 3 && IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[2])) {
    if (text.size() == 3)
      return true;
    return text[3] == ' ' && IsReasonPhrase(Trimmed(text.substr(4)));
  }
  return IsReasonPhrase(text);
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace log_text
}  // namespace network
