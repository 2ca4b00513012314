// Time of the log masking on hostile text of 1 MB and of 10 MB, for each
// entry and each pattern (the text is the pattern again and again):
// masking is linear in its input, so each 10 MB run takes about ten times
// its 1 MB run. Prints each pair, and the largest and median ratios
// (goal: at most 20, well under the hundred a quadratic cost gives). Then
// the HTTP/2 connection's field line for 10 MB of "a@" in a value, by the
// field's kind (goal: within twice the time the masking took before the
// field list, on a build of the same type). Then each shape that once made
// a road read on from each of its places, on that road, at 100 KB, 1 MB
// and 10 MB (goal: each step about ten times the one before, and within
// twice the time the masking took before the list's last round at 1 MB
// and 10 MB, on a build of the same type). Last, 64 MiB of line breaks on
// every road beside the floor of one pass over them, with the memory each
// added at its peak.
//
// Then an ordinary head of 40 fields on the block's road, a raw reply's
// and line by line, beside the floor of its lines masked one by one with
// no bound kept (goal: the block's road within the noise of the floor:
// the bound costs nothing measurable on a head it shows whole).
//
//   build/libs/base/lumora_ios/src/mobile_framework/framework_log_privacy_benchmarks [rounds] [head]
//
// With "head", the ordinary head alone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/test/median.h"
#include "network/http_log_privacy.h"

namespace {

// What makes the masking read far, or often.
const char* const kPatterns[] = {
    "https://u:p ",            // user parts cut before their "@", each looking on
    "//a:b",                   // authorities cut by the next address
    "//:::::::::",             // colons that are no port
    "//@@@@",                  // many "@" in one authority
    "a:b@",                    // user parts without "//", one after another
    "//%2F%2F%252F%252F",      // slashes encoded deeper and deeper
    "%2525252525",             // encodings that never end in a character
    "&#x2F;&#x2F;&#64;&#",     // character references, one cut short
    "\\u002F\\/\\u0040\\",     // JSON escapes, one cut short
    "#a#b#c",                  // fragment marks without a parameter
    "x/y;a;b",                 // path parameter marks in a media type
    "? ",                      // queries cut at once
    " Set-Cookie: ",           // values that read on as a secret field
    " Location: x ",           // values that read on as an address field
    "\r\n X-Fold: //u:p",      // folds of one field
    "\r\n Vary: x\r\n",         // folds that read as fields of their own
    "a@",                      // e-mail-like words that never end
    "&password=x",             // values of keys named for a credential
    "{\"pin\":\"\\\"",          // quoted values that never close
    "\\\\u003F\\x3F%u003F",      // a script's escapes of a query's mark
    "\\",                      // one run of backslashes, as long as the text
};

struct Entry {
  const char* name;
  std::function<size_t(const std::string&)> mask;
};

double SecondsFor(const Entry& entry, const std::string& text, int rounds) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    volatile size_t size = entry.mask(text);
    (void)size;
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return base::test::Median(times);
}

// Starts the count of the peak resident size anew from what is resident
// now, so that each road's peak is its own (Linux's clear_refs).
void ResetPeak() {
  FILE* refs = fopen("/proc/self/clear_refs", "w");
  if (!refs)
    return;
  fputs("5", refs);
  fclose(refs);
}

// A size in /proc/self/status, in kilobytes: "VmRSS" (resident now) or
// "VmHWM" (the peak since the last reset).
long StatusKilobytes(const char* field) {
  FILE* status = fopen("/proc/self/status", "r");
  if (!status)
    return 0;
  const std::string format = std::string(field) + ": %ld kB";
  char line[256];
  long kilobytes = 0;
  while (fgets(line, sizeof(line), status)) {
    if (sscanf(line, format.c_str(), &kilobytes) == 1)
      break;
  }
  fclose(status);
  return kilobytes;
}

long ResidentKilobytes() {
  return StatusKilobytes("VmRSS");
}

long PeakKilobytes() {
  return StatusKilobytes("VmHWM");
}

std::string Repeated(const std::string& pattern, size_t size) {
  std::string text;
  text.reserve(size + pattern.size());
  while (text.size() < size)
    text += pattern;
  return text;
}

// An ordinary head of 40 fields on each road beside its floor, 20,000
// times a round.
void OrdinaryHead(int rounds) {
  std::vector<std::string> fields = {"HTTP/1.1 200 OK", "Date: Thu, 31 Dec 2026 06:00:00 GMT",
                                     "Content-Type: application/json; charset=utf-8", "Content-Length: 1234",
                                     "Connection: keep-alive", "Set-Cookie: sid=0123456789abcdef; Path=/; HttpOnly",
                                     "X-Request-Id: 3f2a9c1e-77b0-4f5e-9d1a-0c2b3a4d5e6f"};
  for (int i = 0; fields.size() < 40; ++i)
    fields.push_back("x-amz-meta-field-" + std::to_string(i) + ": value-" + std::to_string(i));
  std::string head;
  for (const std::string& field : fields)
    head += (head.empty() ? "" : "\r\n") + field;
  constexpr int kCalls = 20000;
  const auto many = [](std::function<size_t(const std::string&)> road) {
    return [road](const std::string& t) {
      size_t size = 0;
      for (int i = 0; i < kCalls; ++i)
        size += road(t);
      return size;
    };
  };
  const Entry head_floor = {"floor: each line alone", many([&fields](const std::string&) {
                              size_t size = 0;
                              for (const std::string& field : fields)
                                size += network::HeaderLineForLog(field).size() + 2;
                              return size;
                            })};
  const Entry head_roads[] = {
      head_floor,
      {"MaskSecretHeaderLines", many([](const std::string& t) { return network::MaskSecretHeaderLines(t).size(); })},
      {"RawReplyForLog", many([](const std::string& t) { return network::RawReplyForLog(t + "\r\n\r\n").size(); })},
      {"HeaderLinesForLog", many([&fields](const std::string&) {
         network::HeaderLinesForLog lines;
         size_t size = 0;
         for (const std::string& field : fields) {
           for (const std::string& line : lines.Next(field))
             size += line.size();
         }
         for (const std::string& line : lines.Flush())
           size += line.size();
         return size;
       })},
  };
  const double floor_seconds = SecondsFor(head_floor, head, rounds);
  for (const Entry& road : head_roads) {
    const double seconds = road.name == head_floor.name ? floor_seconds : SecondsFor(road, head, rounds);
    printf("ordinary head of %zu fields, %zu bytes: %-22s %7.2f us a call  ratio to the floor %4.2f\n", fields.size(),
           head.size(), road.name, seconds / kCalls * 1e6, seconds / floor_seconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  if (argc > 2 && std::string(argv[2]) == "head") {
    OrdinaryHead(rounds);
    return 0;
  }
  const std::vector<Entry> entries = {
      {"RawReplyForLog", [](const std::string& t) { return network::RawReplyForLog("HTTP/1.1 200 OK\r\n" + t).size(); }},
      {"AddressForLog", [](const std::string& t) { return network::AddressForLog("https://h/" + t).size(); }},
      {"InfoLineForLog", [](const std::string& t) { return network::InfoLineForLog("Connected to " + t).size(); }},
      {"BodyForLog", [](const std::string& t) { return network::BodyForLog(t).size(); }},
      {"MaskSecretHeaderLines", [](const std::string& t) { return network::MaskSecretHeaderLines("Link: " + t).size(); }},
      {"HeaderLineForLog", [](const std::string& t) { return network::HeaderLineForLog("refresh: " + t).size(); }},
      {"HeaderValueForLog", [](const std::string& t) { return network::HeaderValueForLog("Location", t).size(); }},
  };
  std::vector<double> ratios;
  for (const char* pattern : kPatterns) {
    const std::string small = Repeated(pattern, 1 << 20);
    const std::string large = Repeated(pattern, 10 << 20);
    for (const Entry& entry : entries) {
      const double small_seconds = SecondsFor(entry, small, rounds);
      const double large_seconds = SecondsFor(entry, large, rounds);
      const double ratio = large_seconds / std::max(small_seconds, 1e-9);
      ratios.push_back(ratio);
      std::string shown;
      for (const char* c = pattern; *c; ++c)
        shown += *c == '\r' ? "\\r" : *c == '\n' ? "\\n" : std::string(1, *c);
      printf("%-24s %-22s 1 MB %8.4f s  10 MB %8.4f s  ratio %5.1f\n", shown.c_str(), entry.name, small_seconds,
             large_seconds, ratio);
    }
  }
  printf("largest ratio %.1f, median ratio %.1f\n", *std::max_element(ratios.begin(), ratios.end()),
         base::test::Median(ratios));
  // The line the HTTP/2 connection logs for each answer's field.
  const std::string value = Repeated("a@", 10 << 20);
  for (const char* name : {"content-type", "location", ":authority", ":path", "x-devicetoken"}) {
    const Entry line = {name, [name](const std::string& t) {
                          return (std::string("hName: ") + network::FieldNameForLog(name) +
                                  " hValue: " + network::HeaderValueForLog(name, t))
                              .size();
                        }};
    printf("HTTP/2 field line, 10 MB of \"a@\", %-14s %8.4f s\n", name, SecondsFor(line, value, rounds));
  }
  // Shapes that made a road read on from each place: a user part cut by a
  // "?" in each address of one long word, "[" that opens no field, keys
  // inside hidden values whose values run on.
  const auto fed = [](const std::string& block) {
    network::HeaderLinesForLog lines;
    size_t size = 0;
    for (const std::string& line : lines.Next(block))
      size += line.size();
    for (const std::string& line : lines.Flush())
      size += line.size();
    return size;
  };
  const struct {
    const char* pattern;
    Entry road;
  } shapes[] = {
      {"a://u:p?", {"BodyForLog", [](const std::string& t) { return network::BodyForLog(t).size(); }}},
      {"a://u:p?", {"block Refresh", [](const std::string& t) { return network::MaskSecretHeaderLines("Refresh: 0; url=" + t).size(); }}},
      {"a://u:p?", {"block Location", [](const std::string& t) { return network::MaskSecretHeaderLines("Location: " + t).size(); }}},
      {"a://u:p?", {"lines Refresh", [&](const std::string& t) { return fed("Refresh: 0; url=" + t); }}},
      {"a://u:p?", {"lines Location", [&](const std::string& t) { return fed("Location: " + t); }}},
      {"a://u:p?", {"HTTP/2 location", [](const std::string& t) { return network::HeaderValueForLog("location", t).size(); }}},
      {"a://u:p?", {"HTTP/2 :path", [](const std::string& t) { return network::HeaderValueForLog(":path", t).size(); }}},
      {"a://u:p?", {"HTTP/2 field line", [](const std::string& t) { return network::HeaderLineForLog("location: " + t).size(); }}},
      {"a://u:p?", {"h2h3 [:path:", [](const std::string& t) { return network::InfoLineForLog("h2h3 [:path: " + t + "]").size(); }}},
      {"[", {"h2h3 [", [](const std::string& t) { return network::InfoLineForLog("h2h3 [" + t).size(); }}},
      {"{\"a\":[", {"BodyForLog", [](const std::string& t) { return network::BodyForLog(t).size(); }}},
      {"Negotiate a=", {"WWW-Authenticate", [](const std::string& t) { return network::HeaderValueForLog("WWW-Authenticate", t).size(); }}},
      {"<Password>x", {"BodyForLog", [](const std::string& t) { return network::BodyForLog(t).size(); }}},
      // Fields a fold carries in, lists of the narrow grammars, dates that
      // never end, prefixed names.
      {"\r\n x:y", {"block Server", [](const std::string& t) { return network::MaskSecretHeaderLines("Server: a" + t).size(); }}},
      {"W/\"a\", ", {"If-None-Match", [](const std::string& t) { return network::HeaderValueForLog("If-None-Match", t).size(); }}},
      {"0-1, ", {"Range", [](const std::string& t) { return network::HeaderValueForLog("Range", "bytes=" + t).size(); }}},
      {"Wed, 21 ", {"Retry-After", [](const std::string& t) { return network::HeaderValueForLog("Retry-After", t).size(); }}},
      {"<a:b:c>", {"BodyForLog", [](const std::string& t) { return network::BodyForLog("<?xml version=\"1.0\"?>" + t).size(); }}},
  };
  std::vector<double> shape_ratios;
  for (const auto& shape : shapes) {
    double seconds[3];
    const size_t sizes[3] = {100 << 10, 1 << 20, 10 << 20};
    for (int i = 0; i < 3; ++i)
      seconds[i] = SecondsFor(shape.road, Repeated(shape.pattern, sizes[i]), rounds);
    const double ratio = seconds[2] / std::max(seconds[1], 1e-9);
    shape_ratios.push_back(ratio);
    printf("%-16s %-18s 100 KB %8.4f s  1 MB %8.4f s  10 MB %8.4f s  ratio 10 MB / 1 MB %5.1f\n", shape.pattern,
           shape.road.name, seconds[0], seconds[1], seconds[2], ratio);
  }
  printf("shapes: largest ratio %.1f, median ratio %.1f\n", *std::max_element(shape_ratios.begin(), shape_ratios.end()),
         base::test::Median(shape_ratios));
  // 64 MiB of line breaks on every road, beside its floor (one pass that
  // counts them), with the peak memory it added (goal: time within a small
  // multiple of the floor's, memory within a small multiple of the input).
  const std::string breaks(64 << 20, '\n');
  const Entry floor = {"floor: count", [](const std::string& t) {
                         return static_cast<size_t>(std::count(t.begin(), t.end(), '\n'));
                       }};
  printf("64 MiB of line breaks: %-22s %8.4f s\n", floor.name, SecondsFor(floor, breaks, rounds));
  std::vector<Entry> roads = entries;
  roads.push_back({"HeaderLinesForLog", [&](const std::string& t) { return fed(t); }});
  for (const Entry& road : roads) {
    ResetPeak();
    const long before = ResidentKilobytes();
    const double seconds = SecondsFor(road, breaks, rounds);
    printf("64 MiB of line breaks: %-22s %8.4f s  peak memory added %6ld MiB\n", road.name, seconds,
           (PeakKilobytes() - before) / 1024);
  }
  OrdinaryHead(rounds);
  return 0;
}
