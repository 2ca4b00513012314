// The text options of a corporation configuration, looked up by key.
//
// A CorpConfig carries its options as a list of key and value pairs. The
// table takes them in list order, so of two entries with the same key the
// later one wins. A key that the list lacks falls back to the built-in
// value of a few keys, else to empty text. Values read as text or as
// decimal numbers; a text that is not such a number reads 0.
//
//   lumora::CorpOptionTable options(corp_config);
//   int64_t freq = options.GetInt64("sync_meeting_member_freq");
//   uint32_t limit = options.GetUInt32("urgentsendmaxsize");  // 200 unset
//
// Threading: immutable once built; any thread may read it.

#ifndef PROTOCOL_PROTOBUF_SRC_CORP_OPTION_TABLE_H_
#define PROTOCOL_PROTOBUF_SRC_CORP_OPTION_TABLE_H_

#include <cstdint>
#include <map>
#include <string>

namespace CPlx_Jvk {
class CorpConfig;
}  // namespace CPlx_Jvk

namespace lumora {

class CorpOptionTable final {
 public:
  // An empty table: every key reads its built-in value or empty text.
  CorpOptionTable();
  explicit CorpOptionTable(const CPlx_Jvk::CorpConfig& config);

  CorpOptionTable(const CorpOptionTable&) = default;
  CorpOptionTable& operator=(const CorpOptionTable&) = default;

  // Whether the configuration itself has an entry for |key|.
  bool Contains(const std::string& key) const;

  // The value of |key|: the last entry's, else the built-in one, else "".
  std::string GetString(const std::string& key) const;

  // The value as a whole decimal number (an optional sign, then digits,
  // nothing else) within the type's range; any other text reads 0.
  int64_t GetInt64(const std::string& key) const;
  uint32_t GetUInt32(const std::string& key) const;

  // The built-in values of the keys that have one.
  static const std::map<std::string, std::string>& BuiltInValues();

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace lumora

#endif  // PROTOCOL_PROTOBUF_SRC_CORP_OPTION_TABLE_H_
