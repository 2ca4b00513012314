// VigiloBaseModel: the base of the monitor's small records, each stored
// whole as a keyed archive. A record lists its fields once, in declaration
// order, base classes first; the same list encodes and decodes:
//
//   void MyRecord::codeFields(VigiloCoder* coder) {
//     coder->codeBool("_isAppCrashed", &isAppCrashed);
//     coder->codeUInt64("_appLaunchTime", &appLaunchTime);
//     coder->codeText("_osVersion", &osVersion);
//   }
//
// The archive is JSON that names the archiver, the record's class chain and,
// per field key, its value kind and value:
//
//   {"$archiver": "VigiloKeyedArchive", "$version": 1,
//    "$classes": ["VigiloAppRebootInfo", "VigiloBaseModel"],
//    "$objects": {"_isAppCrashed": {"kind": "bool", "value": true},
//                 "_appLaunchTime": {"kind": "uint64", "value": "1702800000"},
//                 "_osVersion": {"kind": "text", "value": "Linux ..."}}}
//
// A field may also hold records of one class by text key (codeRecordMap),
// each written as its own archive:
//
//   "_threadInfos": {"kind": "records",
//                    "value": {"4242": {"$archiver": ..., "$classes": ...}}}
//
// A list of records is one archive too (VigiloEncodeArchiveList):
//
//   {"$archiver": "VigiloKeyedArchive", "$version": 1,
//    "$classes": ["VigiloArchiveList"], "$objects": [{<record>}, ...]}
//
// Empty texts are not written. Decoding starts from the record as the
// caller made it (all zero, false or empty) and sets each field whose key
// is present with the right kind; a missing key leaves its field alone.
// Files are written whole through a temporary file and a rename (mode
// 0600); a missing or unreadable file reads as no record.
//
// Threading: a record is coded on one thread at a time.

#ifndef VIGILO_VIGILO_UTIL_VIGILO_BASE_MODEL_H_
#define VIGILO_VIGILO_UTIL_VIGILO_BASE_MODEL_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VigiloBaseModel;

class VigiloCoder {
 public:
  virtual void codeBool(const char* key, bool* value) = 0;
  virtual void codeUInt64(const char* key, uint64_t* value) = 0;
  virtual void codeText(const char* key, std::string* value) = 0;
  // A plain structure's raw bytes.
  virtual void codeBytes(const char* key, std::string* value) = 0;
  // Records by text key. Decoding replaces |value| with the stored
  // entries, each made by |make| and filled; an entry that is not an
  // archive of that record's class is left out.
  using RecordMap = std::map<std::string, std::shared_ptr<VigiloBaseModel>>;
  virtual void codeRecordMap(const char* key,
                             RecordMap* value,
                             const std::function<std::shared_ptr<VigiloBaseModel>()>& make) = 0;

 protected:
  virtual ~VigiloCoder() = default;
};

class VigiloBaseModel {
 public:
  virtual ~VigiloBaseModel() = default;

  // The record's class and its bases up to VigiloBaseModel, most derived
  // first.
  virtual std::vector<std::string> classChain() const = 0;
  virtual void codeFields(VigiloCoder* coder) = 0;

  std::string encodeArchive();
  // False when |text| is not an archive of this class.
  bool decodeArchive(const std::string& text);

  // Writes the archive to |path|; false when it could not be written.
  bool archiveToFile(const std::string& path);
  // Reads |path| into this record; false (record unchanged) when the file
  // is missing or unreadable; a file of no use (damaged, another user's)
  // is set aside. |unreadable_now| (when not null) says that the file is
  // there but cannot be read now (no descriptor left, an I/O error), or is
  // of no use and cannot be set aside: the caller must not save over it.
  bool unarchiveFromFile(const std::string& path, bool* unreadable_now = nullptr);
};

// A list of records as one archive, in the given order.
std::string VigiloEncodeArchiveList(const std::vector<VigiloBaseModel*>& records);

enum class VigiloArchiveListResult {
  kList,      // |records| holds the stored list
  kNotAList,  // an archive, but not of a list
  kDamaged,   // not an archive at all (|error| says why)
};
// Reads a list archive; each element is made by |make| and filled.
// Elements that are not archives of that class are left out.
VigiloArchiveListResult VigiloDecodeArchiveList(
    const std::string& text,
    const std::function<std::shared_ptr<VigiloBaseModel>()>& make,
    std::vector<std::shared_ptr<VigiloBaseModel>>* records,
    std::string* error);

// Writes |bytes| to |path| (0600) through a temporary file and a rename.
bool VigiloWriteFileAtomically(const std::string& path, const std::string& bytes);

#endif  // VIGILO_VIGILO_UTIL_VIGILO_BASE_MODEL_H_
