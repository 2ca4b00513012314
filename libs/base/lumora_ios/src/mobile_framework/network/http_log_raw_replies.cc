#include "network/http_log_privacy.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "network/http_log_text.h"

namespace network {
namespace log_text {
namespace {

// Whether |line| is a request line and nothing else: a method (a token),
// one space, a target (no white space; not starting with a colon, which
// would make the line a field with a space before its colon), one space
// and "HTTP/" with a version ("1.1", "2"). |target| and |version| are
// where those start.
bool IsRequestLine(const std::string& line, size_t* target, size_t* version) {
  size_t method_end = 0;
  while (method_end < line.size() && IsTokenChar(line[method_end]))
    ++method_end;
  if (method_end == 0 || method_end >= line.size() || line[method_end] != ' ')
    return false;
  const size_t target_start = method_end + 1;
  const size_t target_end = line.find(' ', target_start);
  if (target_end == std::string::npos || target_end == target_start || line[target_start] == ':')
    return false;
  for (size_t i = target_start; i < target_end; ++i) {
    if (static_cast<unsigned char>(line[i]) < 0x21)
      return false;
  }
  const size_t tail = target_end + 1;
  const size_t tail_size = line.size() - tail;
  const bool versioned = tail_size >= 6 && line.compare(tail, 5, "HTTP/") == 0 && IsDigit(line[tail + 5]) &&
                         (tail_size == 6 || (tail_size == 8 && line[tail + 6] == '.' && IsDigit(line[tail + 7])));
  if (!versioned)
    return false;
  *target = target_start;
  *version = target_end + 1;
  return true;
}

// Where a status line's reason starts ("HTTP/1.1 404 Not Found": "HTTP/"
// with a version, a space and three digits, then nothing or a space and
// its reason); npos when |line| is none.
size_t StatusLineReason(const std::string& line) {
  if (line.compare(0, 5, "HTTP/") != 0 || line.size() < 10 || !IsDigit(line[5]))
    return std::string::npos;
  size_t at = 6;
  if (line[at] == '.') {
    if (!IsDigit(line[at + 1]))
      return std::string::npos;
    at += 2;
  }
  if (at + 4 > line.size() || line[at] != ' ' || !IsDigit(line[at + 1]) || !IsDigit(line[at + 2]) ||
      !IsDigit(line[at + 3]))
    return std::string::npos;
  if (at + 4 == line.size())
    return at + 4;
  return line[at + 4] == ' ' ? at + 5 : std::string::npos;
}

// A status line with its reason where it is a known one.
std::string StatusLineForLog(const std::string& line, size_t reason) {
  const std::string phrase = line.substr(reason);
  if (phrase.empty() || IsReasonPhrase(phrase))
    return line;
  return line.substr(0, reason) + LengthForLog(phrase.size());
}

// A line of a header block read as a field: the white space before it,
// its name (what comes before its first colon, past a pseudo-field's own
// leading one) and its value (what follows that colon).
struct FieldLine {
  std::string lead;
  std::string name;
  std::string value;
};

// Whether |line| is a field's: it holds a colon and is no request line
// or status line.
bool ReadFieldLine(const std::string& line, FieldLine* field) {
  if (line.find(':') == std::string::npos)
    return false;
  const std::string lead = LeadingSpace(line);
  const std::string text = line.substr(lead.size());
  size_t target = 0;
  size_t version = 0;
  if (IsRequestLine(text, &target, &version) || StatusLineReason(text) != std::string::npos)
    return false;
  const size_t colon = text.find(':', text.empty() || text[0] != ':' ? 0 : 1);
  if (colon == std::string::npos)
    return false;
  *field = {lead, text.substr(0, colon), text.substr(colon + 1)};
  return true;
}

// HTTP's methods: any other token before a request line's target may be
// anything a peer wrote.
bool IsKnownMethod(const std::string& method) {
  static const char* const kMethods[] = {"GET",     "HEAD",  "POST",  "PUT",      "DELETE", "CONNECT",
                                         "OPTIONS", "TRACE", "PATCH", "PROPFIND", "MKCOL",  "PRI"};
  for (const char* known : kMethods) {
    if (method == known)
      return true;
  }
  return false;
}

// A line of a header block that is no field's: a request line with its
// target shown as a target, a status line with a known reason, any other
// text as its length.
std::string OtherLineForLog(const std::string& line) {
  // Most such lines are neither request nor status line, which need a
  // space or "HTTP/": their length, without copying them.
  size_t lead_size = 0;
  while (lead_size < line.size() && IsSpace(line[lead_size]))
    ++lead_size;
  if (lead_size < line.size() && line.find(' ', lead_size) == std::string::npos &&
      line.compare(lead_size, 5, "HTTP/") != 0)
    return line.substr(0, lead_size) + LengthForLog(line.size() - lead_size);
  const std::string lead = line.substr(0, lead_size);
  const std::string text = line.substr(lead.size());
  if (text.empty())
    return line;
  size_t target = 0;
  size_t version = 0;
  if (IsRequestLine(text, &target, &version)) {
    const std::string method = text.substr(0, target - 1);
    const std::string path = text.substr(target, version - 1 - target);
    return lead + (IsKnownMethod(method) ? method : LengthForLog(method.size())) + " " + TargetForLog(path, method == "CONNECT") + " " +
           text.substr(version);
  }
  const size_t reason = StatusLineReason(text);
  if (reason != std::string::npos)
    return lead + StatusLineForLog(text, reason);
  return lead + LengthForLog(text.size());
}

// A field's value with its folds' text joined by a space, as a recipient
// joins them, up to kLongestShownValue; past that only its length counts.
class JoinedValue final {
 public:
  void Add(const std::string& text, size_t from, size_t to, bool fold = false) {
    while (from < to && (IsSpace(text[from]) || text[from] == '\r' || text[from] == '\n'))
      ++from;
    while (to > from && (IsSpace(text[to - 1]) || text[to - 1] == '\r' || text[to - 1] == '\n'))
      --to;
    if (to == from)
      return;
    const size_t added = (length_ > 0 ? 1 : 0) + (to - from);
    if (length_ == joined_.size() && length_ + added <= kLongestShownValue + 1) {
      if (length_ > 0)
        joined_ += ' ';
      if (fold)
        folds_.push_back(joined_.size());
      joined_.append(text, from, to - from);
    } else {
      joined_.clear();
      folds_.clear();
    }
    length_ += added;
  }
  // The text of a fold: where it starts is kept.
  void AddFold(const std::string& text, size_t from, size_t to) { Add(text, from, to, true); }
  void Add(const std::string& text) { Add(text, 0, text.size()); }
  // The joined text, or nothing when it grew past the bound.
  const std::string& text() const { return joined_; }
  // Where each fold's text starts in text().
  const std::vector<size_t>& folds() const { return folds_; }
  size_t length() const { return length_; }
  bool whole() const { return length_ == joined_.size(); }

 private:
  std::string joined_;
  std::vector<size_t> folds_;
  size_t length_ = 0;
};

// A field's first line as the log shows it, its value read with its folds
// joined, each starting at one of |folds|.
std::string FieldFirstLineForLog(const FieldLine& field, const std::string& joined, const std::vector<size_t>& folds,
                                 size_t length) {
  const std::string named = field.lead + FieldNameForLog(field.name) + ":" + LeadingSpace(field.value);
  const HarmlessField* listed = HarmlessFieldNamed(field.name);
  if (!listed || joined.size() != length)
    return named + LengthForLog(length);
  return named + JoinedValueForLog(*listed, joined, folds);
}

// One line, with no folds, as the log shows it; a line break inside
// starts a line of its own.
std::string LineForLog(const std::string& line) {
  if (HasLineBreak(line))
    return MaskSecretHeaderLines(line);
  FieldLine field;
  if (!ReadFieldLine(line, &field))
    return OtherLineForLog(line);
  JoinedValue joined;
  joined.Add(field.value);
  return FieldFirstLineForLog(field, joined.text(), joined.folds(), joined.length());
}

// |size| with its thousands grouped ("48,980").
std::string GroupedDigits(size_t size) {
  std::string digits = std::to_string(size);
  for (size_t at = digits.size(); at > 3; at -= 3)
    digits.insert(at - 3, 1, ',');
  return digits;
}

// The mark of what a block did not show.
std::string MoreMark(size_t lines, size_t bytes) {
  return "... " + GroupedDigits(lines) + (lines == 1 ? " more line, " : " more lines, ") + GroupedDigits(bytes) +
         " bytes";
}

// The line breaks in |text| from |from| to |to|, a CRLF as one.
size_t LineBreaks(const std::string& text, size_t from, size_t to) {
  size_t breaks = 0;
  for (size_t at = from; at < to; ++at) {
    if (text[at] == '\n' || (text[at] == '\r' && (at + 1 == to || text[at + 1] != '\n')))
      ++breaks;
  }
  return breaks;
}

// |block| masked line by line as far as kLongestLoggedHead; |shown_to| is
// where the lines not shown start (the block's size when all show).
std::string MaskedBlock(const std::string& block, size_t* shown_to) {
  std::string masked;
  masked.reserve(std::min<size_t>(block.size(), kLongestShownValue) + 16);
  std::string run_mark;
  // The lines break at CRLF, a lone CR or LF. One field at a time: its
  // first line, then its folds, read twice: once for the joined value,
  // then for the folds' white space.
  // Plain loops: a block of short lines costs a few steps a byte.
  const auto line_end = [&block](size_t from) {
    while (from < block.size() && block[from] != '\r' && block[from] != '\n')
      ++from;
    return from;
  };
  const auto after_break = [&block](size_t end) {
    if (end + 1 < block.size() && block[end] == '\r' && block[end + 1] == '\n')
      return end + 2;
    return std::min(end + 1, block.size());
  };
  // The lines in a row that show only their length: where their mark
  // starts in |masked|, how many, the bytes from the first one's start
  // to the last one's end, and the mark with its line break.
  size_t run_at = 0;
  size_t run_lines = 0;
  size_t run_from = 0;
  size_t start = 0;
  // Each line is added to |masked| and taken back where it goes past the
  // bound.
  for (size_t line_at = 0; start < block.size(); line_at = masked.size()) {
    const size_t end = line_end(start);
    size_t next = after_break(end);
    // A line with no colon and no space after its lead is neither a field
    // nor a request or status line: its lead and length (an empty one as
    // it is), without copying it.
    size_t lead = start;
    while (lead < end && IsSpace(block[lead]))
      ++lead;
    size_t word_end = lead;
    while (word_end < end && block[word_end] != ':' && block[word_end] != ' ')
      ++word_end;
    if (word_end == end && lead < end && (block[lead] != 'H' || block.compare(lead, 5, "HTTP/") != 0)) {
      if (run_lines > 0) {
        // The one mark of the lines in a row, in place of the last one's.
        line_at = run_at;
        masked.resize(run_at);
        masked += "<" + GroupedDigits(run_lines + 1) + " lines, " + GroupedDigits(end - run_from) + " bytes>";
      } else {
        masked.append(block, start, lead - start);
        AppendLengthForLog(end - lead, &masked);
        run_at = line_at;
        run_from = start;
      }
      masked.append(block, end, next - end);
      if (masked.size() > kLongestLoggedHead) {
        // A run's mark stays as it stood before this line.
        masked.resize(line_at);
        if (run_lines > 0)
          masked += run_mark;
        break;
      }
      run_mark.assign(masked, run_at, std::string::npos);
      ++run_lines;
      start = next;
      continue;
    }
    if (word_end == end) {
      // An empty line, or a status line's start.
      if (lead < end)
        masked += OtherLineForLog(block.substr(start, end - start));
      else
        masked.append(block, start, end - start);
      masked.append(block, end, next - end);
    } else {
      const std::string line = block.substr(start, end - start);
      FieldLine field;
      if (!ReadFieldLine(line, &field)) {
        masked += OtherLineForLog(line);
        masked.append(block, end, next - end);
      } else {
        JoinedValue joined;
        joined.Add(field.value);
        const size_t folds = next;
        while (next < block.size() && IsSpace(block[next])) {
          const size_t fold_end = line_end(next);
          joined.AddFold(block, next, fold_end);
          next = after_break(fold_end);
        }
        masked += FieldFirstLineForLog(field, joined.text(), joined.folds(), joined.length());
        masked.append(block, end, folds - end);
        for (size_t fold = folds; fold < next && masked.size() <= kLongestLoggedHead;) {
          const size_t fold_end = line_end(fold);
          size_t fold_lead = fold;
          while (fold_lead < fold_end && IsSpace(block[fold_lead]))
            ++fold_lead;
          masked.append(block, fold, fold_lead - fold);
          const size_t after = after_break(fold_end);
          masked.append(block, fold_end, after - fold_end);
          fold = after;
        }
      }
    }
    if (masked.size() > kLongestLoggedHead) {
      masked.resize(line_at);
      break;
    }
    run_lines = 0;
    start = next;
  }
  *shown_to = start;
  return masked;
}

// |block| as the log shows it: masked as far as kLongestLoggedHead, then
// one mark of the rest. |unread| bytes after the block, which the log did
// not read, count as one more line not shown; where all of the block
// shows, they show as their length.
std::string BlockForLog(const std::string& block, size_t unread) {
  size_t shown_to = 0;
  std::string masked = MaskedBlock(block, &shown_to);
  if (shown_to == block.size()) {
    if (unread > 0)
      AppendLengthForLog(unread, &masked);
    return masked;
  }
  if (unread > 0) {
    return masked + MoreMark(LineBreaks(block, shown_to, block.size()) + 1, block.size() - shown_to + unread);
  }
  // The block's closing line breaks (a head's end) stay after the mark.
  size_t rest_end = block.size();
  while (rest_end > shown_to && block.size() - rest_end < 4 && (block[rest_end - 1] == '\r' || block[rest_end - 1] == '\n'))
    --rest_end;
  if (rest_end == shown_to)
    return masked + block.substr(shown_to);
  return masked + MoreMark(LineBreaks(block, shown_to, rest_end) + 1, rest_end - shown_to) + block.substr(rest_end);
}

}  // namespace

}  // namespace log_text

std::string MaskSecretHeaderLines(const std::string& block) {
  return log_text::BlockForLog(block, 0);
}

// A value or a libcurl line whose words' marks would show longer than a
// block may shows its length: one bound for every road.
std::string HeaderValueForLog(const std::string& name, const std::string& value) {
  using namespace log_text;  // NOLINT(build/namespaces): the masking's own helpers
  std::string shown = HeaderValueShown(name, value);
  if (shown.size() > kLongestLoggedHead && !HasLineBreak(value))
    return LeadingSpace(value) + LengthForLog(TrimmedSpace(value).size());
  return shown;
}

std::string InfoLineForLog(const std::string& line) {
  using namespace log_text;  // NOLINT(build/namespaces): the masking's own helpers
  std::string shown = InfoLineShown(line);
  if (shown.size() > kLongestLoggedHead) {
    const std::string lead = LeadingSpace(line);
    return lead + LengthForLog(line.size() - lead.size());
  }
  return shown;
}

std::string HeaderLineForLog(const std::string& line) {
  using namespace log_text;  // NOLINT(build/namespaces): the masking's own helpers
  std::string shown = LineForLog(line);
  // A line with breaks in it is a block, bounded as one.
  if (shown.size() > kLongestLoggedHead && !HasLineBreak(line))
    return LengthForLog(line.size());
  return shown;
}

std::vector<std::string> HeaderLinesForLog::Next(const std::string& line) {
  using namespace log_text;  // NOLINT(build/namespaces): the masking's own helpers
  const bool fold = !line.empty() && IsSpace(line[0]);
  if (fold && pending_) {
    JoinedValue joined;
    joined.Add(line);
    if (joined.length() > 0) {
      const size_t added = (joined_length_ > 0 ? 1 : 0) + joined.length();
      if (joined_length_ == joined_.size() && joined_length_ + added <= kLongestShownValue + 1) {
        joined_ += joined_length_ > 0 ? " " : "";
        fold_starts_.push_back(joined_.size());
        joined_ += joined.text();
      } else {
        joined_.clear();
        fold_starts_.clear();
      }
      joined_length_ += added;
    }
    // A field of more folds than the block may show is not shown: its
    // folds are counted, not kept.
    if (fold_leads_.size() < kMostLoggedHeadLines)
      fold_leads_.push_back(LeadingSpace(line));
    else
      ++folds_dropped_;
    field_bytes_ += line.size();
    return std::vector<std::string>();
  }
  std::vector<std::string> ready = TakeField();
  // Past the bound, a line is counted without being read.
  if (hidden_lines_ > 0) {
    ++hidden_lines_;
    hidden_bytes_ += line.size();
    return ready;
  }
  FieldLine field;
  if (HasLineBreak(line) || !ReadFieldLine(line, &field)) {
    for (std::string& shown : Shown({LineForLog(line)}, line.size()))
      ready.push_back(std::move(shown));
    return ready;
  }
  JoinedValue joined;
  joined.Add(field.value);
  pending_ = true;
  first_ = line;
  joined_ = joined.text();
  fold_starts_.clear();
  joined_length_ = joined.length();
  field_bytes_ = line.size();
  return ready;
}

std::vector<std::string> HeaderLinesForLog::TakeField() {
  using namespace log_text;  // NOLINT(build/namespaces): the masking's own helpers
  if (!pending_)
    return std::vector<std::string>();
  std::vector<std::string> lines;
  FieldLine field;
  ReadFieldLine(first_, &field);
  lines.push_back(FieldFirstLineForLog(field, joined_, fold_starts_, joined_length_));
  for (std::string& lead : fold_leads_)
    lines.push_back(std::move(lead));
  const size_t fed = field_bytes_;
  const bool whole = folds_dropped_ == 0;
  const size_t dropped = folds_dropped_;
  pending_ = false;
  first_.clear();
  joined_.clear();
  fold_starts_.clear();
  joined_length_ = 0;
  fold_leads_.clear();
  field_bytes_ = 0;
  folds_dropped_ = 0;
  if (!whole) {
    hidden_lines_ += lines.size() + dropped;
    hidden_bytes_ += fed;
    return std::vector<std::string>();
  }
  return Shown(std::move(lines), fed);
}

std::vector<std::string> HeaderLinesForLog::Shown(std::vector<std::string> ready, size_t fed) {
  size_t bytes = 0;
  for (const std::string& line : ready)
    bytes += line.size();
  if (hidden_lines_ == 0 && shown_bytes_ + bytes <= kLongestLoggedHead &&
      shown_lines_ + ready.size() <= kMostLoggedHeadLines) {
    shown_bytes_ += bytes;
    shown_lines_ += ready.size();
    return ready;
  }
  hidden_lines_ += ready.size();
  hidden_bytes_ += fed;
  return std::vector<std::string>();
}

std::vector<std::string> HeaderLinesForLog::Flush() {
  std::vector<std::string> ready = TakeField();
  if (hidden_lines_ > 0)
    ready.push_back(log_text::MoreMark(hidden_lines_, hidden_bytes_));
  shown_bytes_ = 0;
  shown_lines_ = 0;
  hidden_lines_ = 0;
  hidden_bytes_ = 0;
  return ready;
}

std::string RawReplyForLog(const std::string& reply) {
  using namespace log_text;  // NOLINT(build/namespaces): the masking's own helpers
  // Lines are looked for only within the head's bound: a reply of any
  // size with no line break costs what is shown of it.
  const size_t bound = std::min(reply.size(), kLongestShownHead + 1);
  const auto line_end = [&reply, bound](size_t from) {
    return static_cast<size_t>(
        std::find_if(reply.begin() + std::min(from, bound), reply.begin() + bound,
                     [](char c) { return c == '\r' || c == '\n'; }) -
        reply.begin());
  };
  const auto after_break = [&reply](size_t end) {
    return reply.compare(end, 2, "\r\n") == 0 ? end + 2 : std::min(end + 1, reply.size());
  };
  // Empty lines before the status line are the head's (a peer may send a
  // stray one), and count towards its bound.
  size_t start = 0;
  while (start < bound && (reply[start] == '\r' || reply[start] == '\n'))
    ++start;
  const size_t first_end = line_end(start);
  if (start == reply.size() || first_end > kLongestShownHead ||
      StatusLineReason(reply.substr(start, first_end - start)) == std::string::npos)
    return BodyForLog(reply);
  // The head runs to its first empty line, past that line's break, read as
  // far as kLongestShownHead: a line that runs past it shows its length
  // with the rest.
  size_t at = first_end;
  size_t head_end = std::string::npos;
  size_t cut = std::string::npos;
  while (true) {
    const size_t after = after_break(at);
    if (after >= reply.size())
      break;
    if (reply[after] == '\r' || reply[after] == '\n') {
      head_end = after_break(after);
      break;
    }
    const size_t next_end = line_end(after);
    if (next_end > kLongestShownHead) {
      cut = after;
      break;
    }
    at = next_end;
  }
  // A long run of them shows its length, within the log's bound.
  const std::string lead = start <= 16 ? reply.substr(0, start) : LengthForLog(start) + "\r\n";
  if (cut != std::string::npos)
    return lead + BlockForLog(reply.substr(start, cut - start), reply.size() - cut);
  if (head_end == std::string::npos)
    return lead + BlockForLog(reply.substr(start), 0);
  return lead + BlockForLog(reply.substr(start, head_end - start), 0) + BodyFromForLog(reply, head_end);
}

}  // namespace network
