// Pinyin sort keys of member names, over the generated reading table and a
// process-wide cache.
//
//   zuv::utility::GetUserPinyinName(" Anna 王 ");   // "anna wang"
//   zuv::utility::GetPinyinOfChar(QChar(0x5927));  // "da"
//
// The cache maps the trimmed lower-case name to its key and holds at most
// kPinyinCacheLimit names: a new name arriving at the limit first drops the
// kPinyinCachePrune smallest keys.
//
// Threading: GetUserPinyinName may be called from any thread (one mutex
// guards the cache); the rest reads the constant table.

#ifndef UI_TOOLBAR_ZUV_UTILITY_H_
#define UI_TOOLBAR_ZUV_UTILITY_H_

#include <stddef.h>

#include <set>
#include <string>

#include <QChar>
#include <QString>

namespace zuv {
namespace utility {

constexpr size_t kPinyinCacheLimit = 10000;
constexpr size_t kPinyinCachePrune = 100;

QString GetUserPinyinName(const QString& name);
// The first reading of |c|, or empty.
QString GetPinyinOfChar(QChar c);
// The raw table entry: null for a character without a reading; "ling2" for
// U+3007.
const char* FOXGetCharPinYin(wchar_t c);
// The first letter of the first reading, or |c| itself.
wchar_t FOXGetCharPinYinHead(wchar_t c);
// Every distinct reading of the table.
std::set<std::string> GetAllPinyins();

// The cache, for tests.
size_t PinyinCacheSizeForTesting();
bool PinyinCacheHasForTesting(const QString& key);
void ClearPinyinCacheForTesting();

}  // namespace utility
}  // namespace zuv

#endif  // UI_TOOLBAR_ZUV_UTILITY_H_
