#include "network/http_log_privacy.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/strings/string_util.h"
#include "network/http_log_text.h"

namespace network {
namespace log_text {
namespace {

// What a body's structure shows, cut at kLongestShownBody.
class Shown final {
 public:
  void Add(const std::string& text) {
    if (full_)
      return;
    if (out_.size() + text.size() > kLongestShownBody) {
      out_ += "...";
      full_ = true;
      return;
    }
    out_ += text;
  }
  bool full() const { return full_; }
  const std::string& text() const { return out_; }

 private:
  std::string out_;
  bool full_ = false;
};

constexpr int kDeepestStructure = 32;

// A JSON text read from its start, as far as kLongestReadBody: a syntax
// error makes it no JSON; a text cut by the read's end, the shown
// structure's or a nesting past kDeepestStructure is JSON as far as read.
class JsonReader final {
 public:
  JsonReader(const std::string& text, size_t end, Shown* shown) : text_(text), end_(end), shown_(shown) {}

  // Whether the text is JSON as far as it was read.
  bool Read() {
    Space();
    if (!Value(std::string(), 0))
      return false;
    if (stop_)
      return true;
    Space();
    return at_ >= end_;
  }

 private:
  void Space() {
    while (at_ < end_ && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  // A string from its opening quote; |plain| when it holds no escape.
  bool String(std::string* value, size_t* length, bool* plain) {
    ++at_;
    const size_t start = at_;
    *plain = true;
    while (at_ < end_) {
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        *length = at_ - start;
        if (*plain && *length <= kLongestCode)
          *value = text_.substr(start, *length);
        ++at_;
        return true;
      }
      if (c < 0x20)
        return false;
      if (c == '\\') {
        *plain = false;
        ++at_;
      }
      ++at_;
    }
    stop_ = true;
    return true;
  }

  bool Value(const std::string& key, int depth) {
    if (at_ >= end_ || shown_->full()) {
      stop_ = true;
      return true;
    }
    if (depth > kDeepestStructure) {
      shown_->Add("...");
      stop_ = true;
      return true;
    }
    const char c = text_[at_];
    if (c == '{' || c == '[')
      return Container(key, depth);
    if (c == '"') {
      std::string value;
      size_t length = 0;
      bool plain = false;
      if (!String(&value, &length, &plain))
        return false;
      if (stop_) {
        shown_->Add("<string>...");
        return true;
      }
      shown_->Add(plain && IsStringShownUnder(key, value) ? "\"" + value + "\""
                                                           : "<string " + std::to_string(length) + ">");
      return true;
    }
    if (c == '-' || IsDigit(c))
      return Number(key);
    static const char* const kLiterals[] = {"true", "false", "null"};
    for (const char* literal : kLiterals) {
      const size_t size = strlen(literal);
      if (text_.compare(at_, size, literal) == 0 && at_ + size <= end_) {
        shown_->Add(literal);
        at_ += size;
        return true;
      }
    }
    if (end_ - at_ < 5 && end_ < text_.size()) {
      stop_ = true;  // a literal cut by the read's end
      return true;
    }
    return false;
  }

  // A number shows under a name that vouches for it; under any other, its
  // type and length.
  bool Number(const std::string& key) {
    const size_t start = at_;
    if (text_[at_] == '-')
      ++at_;
    const auto digits = [this] {
      const size_t from = at_;
      while (at_ < end_ && IsDigit(text_[at_]))
        ++at_;
      return at_ > from;
    };
    if (!digits())
      return false;
    if (at_ < end_ && text_[at_] == '.') {
      ++at_;
      if (!digits())
        return false;
    }
    if (at_ < end_ && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < end_ && (text_[at_] == '+' || text_[at_] == '-'))
        ++at_;
      if (!digits())
        return false;
    }
    const size_t size = at_ - start;
    shown_->Add(size <= 32 && IsShownNumberName(key) ? text_.substr(start, size)
                                                     : "<number " + std::to_string(size) + ">");
    if (at_ >= end_)
      stop_ = true;
    return true;
  }

  bool Container(const std::string& key, int depth) {
    const bool object = text_[at_] == '{';
    const char close = object ? '}' : ']';
    shown_->Add(std::string(1, text_[at_]));
    ++at_;
    Space();
    if (at_ < end_ && text_[at_] == close) {
      shown_->Add(std::string(1, close));
      ++at_;
      return true;
    }
    while (true) {
      Space();
      if (at_ >= end_ || shown_->full()) {
        stop_ = true;
        return true;
      }
      std::string element_key = key;
      if (object) {
        if (text_[at_] != '"')
          return false;
        std::string name;
        size_t length = 0;
        bool plain = false;
        if (!String(&name, &length, &plain))
          return false;
        if (stop_)
          return true;
        shown_->Add(plain && IsIdentifier(name) ? "\"" + name + "\"" : "<name " + std::to_string(length) + ">");
        element_key = plain ? name : std::string();
        Space();
        if (at_ >= end_) {
          stop_ = true;
          return true;
        }
        if (text_[at_] != ':')
          return false;
        shown_->Add(":");
        ++at_;
        Space();
      }
      if (!Value(element_key, depth + 1))
        return false;
      if (stop_)
        return true;
      Space();
      if (at_ >= end_) {
        stop_ = true;
        return true;
      }
      if (text_[at_] == ',') {
        shown_->Add(",");
        ++at_;
        continue;
      }
      if (text_[at_] != close)
        return false;
      shown_->Add(std::string(1, close));
      ++at_;
      return true;
    }
  }

  const std::string& text_;
  const size_t end_;
  Shown* const shown_;
  size_t at_ = 0;
  bool stop_ = false;
};

bool IsXmlNameChar(char c) {
  return IsAlnum(c) || c == '_' || c == '-' || c == '.' || c == ':';
}

// An XML name without its namespace's prefix ("s3:Code" is "Code"), as
// the lists name it.
std::string LocalName(const std::string& name) {
  const size_t colon = name.rfind(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

// An XML document read from its start, as far as kLongestReadBody: its
// elements' and attributes' names, each text and attribute value as its
// length, and as it is where the lists vouch for it under its element's
// or attribute's name; declarations, comments and doctypes leave nothing. A tag
// that does not read as one makes it no XML.
bool ReadXml(const std::string& text, size_t end, Shown* shown) {
  std::vector<std::string> open;
  size_t depth = 0;
  size_t at = 0;
  const auto name_for_log = [](const std::string& name) {
    return IsIdentifier(name) ? name : LengthForLog(name.size());
  };
  while (at < end && !shown->full()) {
    if (text[at] != '<') {
      const size_t stop = std::min(text.find('<', at), end);
      const std::string raw = text.substr(at, stop - at);
      const std::string trimmed = Trimmed(raw);
      if (!trimmed.empty()) {
        const bool code = depth > 0 && depth <= open.size() && IsShownUnder(LocalName(open[depth - 1]), trimmed) &&
                          stop < end;
        shown->Add(code ? trimmed : "<text " + std::to_string(trimmed.size()) + ">");
      }
      at = stop;
      continue;
    }
    const auto skip_to = [&](const char* mark) {
      const size_t found = text.find(mark, at);
      if (found == std::string::npos || found + strlen(mark) > end)
        return false;
      at = found + strlen(mark);
      return true;
    };
    if (text.compare(at, 9, "<![CDATA[") == 0) {
      const size_t start = at + 9;
      if (!skip_to("]]>")) {
        shown->Add("<cdata>...");
        return true;
      }
      shown->Add("<cdata " + std::to_string(at - 3 - start) + ">");
      continue;
    }
    if (text.compare(at, 2, "<?") == 0 || text.compare(at, 4, "<!--") == 0 || text.compare(at, 2, "<!") == 0) {
      const char* mark = text.compare(at, 2, "<?") == 0 ? "?>" : text.compare(at, 4, "<!--") == 0 ? "-->" : ">";
      if (!skip_to(mark))
        return true;
      continue;
    }
    const bool closing = text.compare(at, 2, "</") == 0;
    size_t name_end = at + (closing ? 2 : 1);
    const size_t name_start = name_end;
    while (name_end < end && IsXmlNameChar(text[name_end]))
      ++name_end;
    if (name_end >= end)
      return true;  // cut by the read's end
    const std::string name = text.substr(name_start, name_end - name_start);
    if (name.empty())
      return false;
    at = name_end;
    if (closing) {
      while (at < end && (IsSpace(text[at]) || text[at] == '\n' || text[at] == '\r'))
        ++at;
      if (at >= end)
        return true;
      if (text[at] != '>')
        return false;
      ++at;
      shown->Add("</" + name_for_log(name) + ">");
      if (depth > 0)
        --depth;
      if (open.size() > depth)
        open.resize(depth);
      continue;
    }
    // A tag's name and attributes one by one, so that a long tag is cut as
    // any structure is.
    shown->Add("<" + name_for_log(name));
    bool self_closing = false;
    while (true) {
      while (at < end && (IsSpace(text[at]) || text[at] == '\n' || text[at] == '\r'))
        ++at;
      if (at >= end)
        return true;
      if (text[at] == '>') {
        ++at;
        break;
      }
      if (text.compare(at, 2, "/>") == 0) {
        at += 2;
        self_closing = true;
        break;
      }
      size_t attribute_end = at;
      while (attribute_end < end && IsXmlNameChar(text[attribute_end]))
        ++attribute_end;
      const std::string attribute = text.substr(at, attribute_end - at);
      if (attribute.empty())
        return false;
      at = attribute_end;
      while (at < end && IsSpace(text[at]))
        ++at;
      if (at >= end)
        return true;
      if (text[at] != '=') {
        shown->Add(" " + name_for_log(attribute));  // an HTML page's bare attribute
        continue;
      }
      ++at;
      while (at < end && IsSpace(text[at]))
        ++at;
      if (at >= end)
        return true;
      const char quote = text[at];
      size_t value_end = 0;
      size_t value_start = at;
      if (quote == '"' || quote == '\'') {
        value_start = at + 1;
        value_end = text.find(quote, value_start);
        if (value_end == std::string::npos || value_end >= end) {
          shown->Add(" " + name_for_log(attribute) + "=<string>...");
          return true;
        }
        at = value_end + 1;
      } else {
        value_end = at;
        while (value_end < end && !IsSpace(text[value_end]) && text[value_end] != '>')
          ++value_end;
        at = value_end;
      }
      const std::string value = text.substr(value_start, value_end - value_start);
      shown->Add(" " + name_for_log(attribute) + "=" +
                 (IsShownUnder(LocalName(attribute), value) ? "\"" + value + "\"" : "<string " + std::to_string(value.size()) + ">"));
    }
    shown->Add(self_closing ? "/>" : ">");
    if (!self_closing) {
      ++depth;
      if (open.size() < static_cast<size_t>(kDeepestStructure) && open.size() + 1 == depth)
        open.push_back(name);
    }
  }
  return true;
}

// |text| from |at| on in lower case, as far as |end|.
std::string LowerCase(const std::string& text, size_t end) {
  std::string lower = text.substr(0, end);
  for (char& c : lower)
    c = Lower(c);
  return lower;
}

// An HTML page's title where it is a status phrase.
std::string HtmlTitleForLog(const std::string& text, size_t end) {
  const std::string lower = LowerCase(text, end);
  const size_t open = lower.find("<title");
  if (open == std::string::npos)
    return std::string();
  const size_t start = lower.find('>', open);
  if (start == std::string::npos)
    return std::string();
  const size_t close = lower.find("</title", start);
  if (close == std::string::npos)
    return std::string();
  const std::string title = Trimmed(text.substr(start + 1, close - start - 1));
  return IsStatusPhrase(title) ? ": <title>" + title + "</title>" : std::string();
}

bool IsFormKeyChar(char c) {
  return IsAlnum(c) || c == '_' || c == '.' || c == '-' || c == '%' || c == '[' || c == ']' || c == '*';
}

// A form's text ("a=1&b=2"): no white space, each part a key and "=".
bool ReadForm(const std::string& text, size_t end, Shown* shown) {
  if (end == 0)
    return false;
  size_t at = 0;
  while (at < end) {
    const size_t part_end = std::min(text.find('&', at), end);
    const std::string part = text.substr(at, part_end - at);
    const size_t equals = part.find('=');
    if (equals == std::string::npos || equals == 0)
      return false;
    const std::string key = part.substr(0, equals);
    const std::string value = part.substr(equals + 1);
    if (!std::all_of(key.begin(), key.end(), IsFormKeyChar) ||
        std::any_of(value.begin(), value.end(), [](char c) {
          return static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == '<' || c == '>' || c == '{';
        }))
      return false;
    // Part by part, so that a long form is cut as any structure is.
    const bool whole = part_end < end || end == text.size();
    shown->Add((at > 0 ? "&" : "") + (IsIdentifier(key) ? key : LengthForLog(key.size())) + "=" +
               (IsShownUnder(key, value) && whole ? value : LengthForLog(value.size())));
    at = part_end + 1;
  }
  return true;
}

// Whether the first |end| bytes of |text| hold a byte that no text does: a
// control character but the line breaks and tabs, or a NUL.
bool IsBinary(const std::string& text, size_t end) {
  for (size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F)
      return true;
  }
  return false;
}

std::string KindAndLength(const char* kind, size_t size) {
  return std::string(kind) + ", " + std::to_string(size) + " bytes";
}

bool StartsCaseAside(const std::string& text, size_t at, const char* start) {
  const size_t size = strlen(start);
  return text.size() >= at + size && base::EqualsCaseInsensitiveASCII(text.substr(at, size), start);
}

}  // namespace

// The body that runs from |from| to |data|'s end, read as far as
// kLongestReadBody.
std::string BodyFromForLog(const std::string& data, size_t from) {
  const size_t size = data.size() - from;
  if (size == 0)
    return "empty";
  const size_t read = std::min(size, kLongestReadBody);
  size_t at = from;
  // A byte order mark and white space before the text.
  if (data.compare(at, 3, "\xEF\xBB\xBF") == 0)
    at += 3;
  const size_t end = from + read;
  while (at < end && (IsSpace(data[at]) || data[at] == '\r' || data[at] == '\n'))
    ++at;
  const std::string text = data.substr(at, end - std::min(at, end));
  if (IsBinary(text, text.size()))
    return KindAndLength("binary", size);
  const bool whole = end == data.size();
  Shown shown;
  if (!text.empty() && (text[0] == '{' || text[0] == '[')) {
    JsonReader reader(text, text.size(), &shown);
    if (reader.Read())
      return KindAndLength("JSON", size) + ": " + shown.text();
    return KindAndLength("text", size);
  }
  if (!text.empty() && text[0] == '<') {
    const bool html = StartsCaseAside(text, 0, "<!doctype html") || StartsCaseAside(text, 0, "<html") ||
                      StartsCaseAside(text, 0, "<head") || StartsCaseAside(text, 0, "<body") ||
                      (StartsCaseAside(text, 0, "<!--") && LowerCase(text, text.size()).find("<html") != std::string::npos);
    if (html)
      return KindAndLength("HTML", size) + HtmlTitleForLog(text, text.size());
    if (ReadXml(text, text.size(), &shown))
      return KindAndLength("XML", size) + (shown.text().empty() ? std::string() : ": " + shown.text());
    return KindAndLength("text", size);
  }
  if (text.compare(0, 2, "--") == 0)
    return KindAndLength("multipart", size);
  if (ReadForm(text, text.size(), &shown))
    return KindAndLength("form", size) + ": " + shown.text();
  // A text's only line where it is a status phrase ("Bad Gateway").
  const std::string line = Trimmed(text);
  if (whole && line.find_first_of("\r\n") == std::string::npos && IsStatusPhrase(line))
    return KindAndLength("text", size) + ": " + line;
  return KindAndLength("text", size);
}

}  // namespace log_text

std::string BodyForLog(const std::string& body) {
  using namespace log_text;  // NOLINT(build/namespaces): the masking's own helpers
  return BodyFromForLog(body, 0);
}

}  // namespace network
