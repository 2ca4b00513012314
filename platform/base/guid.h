// Random (version 4) GUIDs in their 36-character lower-case text form,
// e.g. "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d".
//
//   std::string task_id = base::GenerateGUID();

#ifndef BASE_GUID_H_
#define BASE_GUID_H_

#include <string>

namespace base {

std::string GenerateGUID();

// 8-4-4-4-12 hexadecimal digits with hyphens, either case.
bool IsValidGUID(const std::string& guid);

// As IsValidGUID, lower case only (what GenerateGUID makes).
bool IsValidGUIDOutputString(const std::string& guid);

}  // namespace base

#endif  // BASE_GUID_H_
