#include "ui/toolbar/zuv_utility.h"

#include <map>

#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include "base/strings/splite_string.h"
#include "ui/toolbar/pinyin_table.h"

namespace zuv {
namespace utility {

namespace {

constexpr wchar_t kIdeographicZero = 0x3007;
constexpr char kIdeographicZeroReading[] = "ling2";

QMutex g_cache_mutex;
std::map<QString, QString> g_cache;

}  // namespace

const char* FOXGetCharPinYin(wchar_t c) {
  const unsigned code = static_cast<unsigned>(c);
  if (code >= kPinyinFirst && code <= kPinyinLast)
    return pinyin_table[code - kPinyinFirst];
  if (c == kIdeographicZero)
    return kIdeographicZeroReading;
  return nullptr;
}

wchar_t FOXGetCharPinYinHead(wchar_t c) {
  const unsigned code = static_cast<unsigned>(c);
  if (code >= kPinyinFirst && code <= kPinyinLast) {
    const char* entry = pinyin_table[code - kPinyinFirst];
    return entry ? static_cast<wchar_t>(entry[0]) : c;
  }
  if (c == kIdeographicZero)
    return L'l';
  return c;
}

QString GetPinyinOfChar(QChar c) {
  const char* entry = FOXGetCharPinYin(static_cast<wchar_t>(c.unicode()));
  if (!entry)
    return QString();
  const QString text = QString::fromLatin1(entry);
  const int comma = text.indexOf(QLatin1Char(','));
  return comma < 0 ? text : text.left(comma);
}

std::set<std::string> GetAllPinyins() {
  std::set<std::string> all;
  for (const char* entry : pinyin_table) {
    if (!entry)
      continue;
    for (const std::string& reading : base::SpliteString(std::string(entry), ','))
      all.insert(reading);
  }
  return all;
}

QString GetUserPinyinName(const QString& name) {
  if (name.isEmpty())
    return QString();
  const QString key = name.toLower().trimmed();
  QMutexLocker lock(&g_cache_mutex);
  auto found = g_cache.find(key);
  if (found != g_cache.end())
    return found->second;
  if (g_cache.size() >= kPinyinCacheLimit) {
    auto end = g_cache.begin();
    for (size_t i = 0; i < kPinyinCachePrune && end != g_cache.end(); ++i)
      ++end;
    g_cache.erase(g_cache.begin(), end);
  }
  QString value;
  for (uint code : key.toUcs4()) {
    if (code <= 0x80) {
      value.append(QChar(code));
    } else if (code <= 0xFFFF) {
      const QString reading = GetPinyinOfChar(QChar(code));
      value.append(reading.isEmpty() ? QString(QChar(code)) : reading);
    } else {
      // Outside the basic plane: no reading, kept whole (both halves).
      value.append(QString::fromUcs4(&code, 1));
    }
  }
  g_cache.emplace(key, value);
  return value;
}

size_t PinyinCacheSizeForTesting() {
  QMutexLocker lock(&g_cache_mutex);
  return g_cache.size();
}

bool PinyinCacheHasForTesting(const QString& key) {
  QMutexLocker lock(&g_cache_mutex);
  return g_cache.count(key) != 0;
}

void ClearPinyinCacheForTesting() {
  QMutexLocker lock(&g_cache_mutex);
  g_cache.clear();
}

}  // namespace utility
}  // namespace zuv
