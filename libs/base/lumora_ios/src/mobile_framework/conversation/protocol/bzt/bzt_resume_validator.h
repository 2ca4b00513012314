// What a partial download holds, kept beside it so that a later attempt
// asks for the rest of the same file and nothing else. A partial file P
// has its validator in P + ".validator", three lines of text:
//
//   tag "5f2b-1a0c"                 (a strong ETag, else a strong Last-Modified date)
//   total 1048581                   (the whole file's length on the server)
//   length 419432                   (the bytes P held when it was written)
//
// It is written as soon as an answer is accepted, before the first byte of
// its body, and the bytes go into P in order: P may have grown past
// |length| since (a transfer that ended with the program), and any P
// shorter than |total| is a head of that file.
//
//   BztResumeValidator held;
//   if (ReadResumeValidator(partial, &held) && size_of_partial < held.total)
//     ... send "Range: bytes=<size_of_partial>-" and "If-Range: <tag>" ...
//
// A validator comes only from an answer that describes the bytes written:
// a 200 with its Content-Length, or a 206 whose Content-Range starts where
// the request asked; a coded body (Content-Encoding), a weak ETag, or a
// Last-Modified date without an ETag that is weak (the answer's Date is
// missing or less than a second after it) gives none, and a partial file
// without a validator is started over. Header values are the server's: they are kept only when short and
// printable, so that they can go back into a request header as they are.
// A missing, unreadable or malformed file reads as no validator.
//
// Threading: plain functions on files, any thread.

#ifndef CONVERSATION_PROTOCOL_BZT_BZT_RESUME_VALIDATOR_H_
#define CONVERSATION_PROTOCOL_BZT_BZT_RESUME_VALIDATOR_H_

#include <cstdint>
#include <list>
#include <string>
#include <utility>

#include "base/files/file_path.h"

namespace conversation {
namespace protocol {

struct BztResumeValidator {
  static constexpr size_t kMaxTag = 128;

  std::string tag;
  uint64_t total = 0;
  uint64_t length = 0;

  bool operator==(const BztResumeValidator& other) const {
    return tag == other.tag && total == other.total && length == other.length;
  }
};

using BztHeaderList = std::list<std::pair<std::string, std::string>>;

// Seconds since the epoch of an HTTP date in any of its three forms:
// "Sun, 06 Nov 1994 08:49:37 GMT", the obsolete "Sunday, 06-Nov-94
// 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994". The year has up to four
// digits (two in the obsolete form), so any date read is one a time can
// hold; a year of two digits, which servers write in every form, is read
// as YearOfTwoDigits reads it this year. False for anything else: a sign,
// white space inside a field, a field out of its range.
bool ParseHttpDate(const std::string& text, int64_t* seconds);

// The year |two_digits| (0-99) stands for in |current_year|: the one with
// those last digits at most 50 years ahead, else the one a century
// before, as recipients of HTTP dates read them.
int YearOfTwoDigits(int two_digits, int current_year);

// "bytes S-E/T" with every number present; false otherwise.
bool ParseContentRange(const std::string& value, uint64_t* start, uint64_t* end, uint64_t* total);

// The validator an answer gives for a request that asked from |offset|
// (0: no range), with |length| left 0; false when it gives none.
bool ResumeValidatorFromAnswer(int64_t status,
                               const BztHeaderList& headers,
                               uint64_t offset,
                               BztResumeValidator* validator);

base::FilePath ResumeValidatorPath(const base::FilePath& partial);
// |unreadable_now| (when not null) says the file is there but cannot be
// read now (no descriptor left, an I/O error): the partial file is then no
// proof of anything yet, and must not be started over.
bool ReadResumeValidator(const base::FilePath& partial,
                         BztResumeValidator* validator,
                         bool* unreadable_now = nullptr);
bool WriteResumeValidator(const base::FilePath& partial, const BztResumeValidator& validator);
// A missing file counts as removed.
bool RemoveResumeValidator(const base::FilePath& partial);

}  // namespace protocol
}  // namespace conversation

#endif  // CONVERSATION_PROTOCOL_BZT_BZT_RESUME_VALIDATOR_H_
