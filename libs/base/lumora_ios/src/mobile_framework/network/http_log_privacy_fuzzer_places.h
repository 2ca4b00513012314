// How an input of http_log_privacy_fuzzer.cc chooses its place: shared
// with the test that checks each seed of its corpus reaches the place its
// name says.
//
// The first byte chooses the place and, divided, a choice within it; the
// second grows the text (see the target). For a libcurl format the two
// bytes after them name the format (big-endian, an index of
// kLibcurlFormats); the text follows them. Every other place's text
// starts at the third byte.

#ifndef NETWORK_HTTP_LOG_PRIVACY_FUZZER_PLACES_H_
#define NETWORK_HTTP_LOG_PRIVACY_FUZZER_PLACES_H_

#include <stddef.h>
#include <stdint.h>

#include "network/http_log_libcurl_formats.h"

namespace network {
namespace log_fuzz {

enum class Place : unsigned char {
  // First bytes up to kListedFrom: byte % kPlaces.
  kJsonValue,
  kJsonName,
  kXmlElement,
  kXmlAttribute,
  kCdata,
  kHtmlTitle,
  kForm,
  kText,
  kUserPart,
  kQuery,
  kFragment,
  kPathParameter,
  kUnlistedField,
  kToken68,
  kChallengeParameter,
  kTraceVendor,
  kFoldOfAnUnlistedField,
  kFieldInAFold,
  kLibcurlFormat,
  kLibcurlKnownStart,
  kLibcurlBracketedField,
  // From kListedFrom on: values that look harmless but that no list
  // vouches for.
  kNumber,
  kPathSegment,
  kUnnamedParameter,
  kFoldOfAHarmlessField,
  kColonJoinedFieldInAFold,
  kNarrowField,
};

inline constexpr int kPlaces = 21;
inline constexpr int kListedFrom = 224;
inline constexpr int kListedPlaces = 6;

// Where an input goes: its place, the choice within it, the format of a
// libcurl format's place, and where its text starts.
struct Road {
  Place place = Place::kJsonValue;
  size_t choice = 0;
  size_t format = 0;
  size_t text_from = 2;
};

// |data|'s road; |size| is at least 2.
inline Road RoadOf(const uint8_t* data, size_t size) {
  Road road;
  if (data[0] < kListedFrom) {
    road.place = static_cast<Place>(data[0] % kPlaces);
    road.choice = data[0] / kPlaces;
  } else {
    road.place = static_cast<Place>(kPlaces + (data[0] - kListedFrom) % kListedPlaces);
    road.choice = (data[0] - kListedFrom) / kListedPlaces;
  }
  if (road.place == Place::kLibcurlFormat) {
    road.text_from = size < 4 ? size : 4;
    road.format = size < 4 ? 0 : ((size_t{data[2]} << 8) | data[3]) % kLibcurlMessageCount;
  }
  return road;
}

inline bool IsBodyPlace(Place place) {
  return place <= Place::kText;
}

inline bool IsAddressPlace(Place place) {
  return place >= Place::kUserPart && place <= Place::kPathParameter;
}

inline bool IsFieldPlace(Place place) {
  return place >= Place::kUnlistedField && place <= Place::kFieldInAFold;
}

inline bool IsLibcurlPlace(Place place) {
  return place >= Place::kLibcurlFormat && place <= Place::kLibcurlBracketedField;
}

}  // namespace log_fuzz
}  // namespace network

#endif  // NETWORK_HTTP_LOG_PRIVACY_FUZZER_PLACES_H_
