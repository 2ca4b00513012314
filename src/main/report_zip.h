// The upload archive of a crash or stall report: a zip file holding one
// file, deflated (zlib), with its name, size, CRC-32 and modification
// time. Written through a temporary file and a rename, mode 0600.
//
//   std::string error;
//   if (!macvigilo::ZipSingleFile(report_path, zip_path, &error)) ...
//
// Files over 1 GiB are refused (no zip64 here).
//
// Threading: any thread.

#ifndef MAIN_REPORT_ZIP_H_
#define MAIN_REPORT_ZIP_H_

#include <string>

namespace macvigilo {

bool ZipSingleFile(const std::string& file_path, const std::string& zip_path, std::string* error);

}  // namespace macvigilo

#endif  // MAIN_REPORT_ZIP_H_
