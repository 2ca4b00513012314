/*
 * Keeps one language type for the process in an atomic and picks texts by it. SelectByLanguage()
 * takes the type as an argument, while SelectTranslation() reads the stored one; unknown values
 * lead both to the default text.
 */
#include "common/utility/language.h"

#include <atomic>

namespace {

// Set on the UI thread at start-up, read by protocol tasks on the IO thread.
std::atomic<int> g_language_type{kLanguageDefault};

}  // namespace

int GetLanguageType() {
  return g_language_type.load(std::memory_order_relaxed);
}

// Any int is kept as given. Relaxed order covers this value alone and orders no other data around
// it.
void SetLanguageType(int type) {
  g_language_type.store(type, std::memory_order_relaxed);
}

const char* SelectByLanguage(int type,
                             const char* default_text,
                             const char* english_text,
                             const char* traditional_text) {
  switch (type) {
    case kLanguageEnglish:
      return english_text;
    case kLanguageTraditionalChinese:
      return traditional_text;
    default:
      return default_text;
  }
}

std::string SelectTranslation(const LocalizedText& record) {
  const std::optional<std::string>* translation = nullptr;
  switch (GetLanguageType()) {
    case kLanguageEnglish:
      translation = &record.english;
      break;
    case kLanguageTraditionalChinese:
      translation = &record.traditional;
      break;
    default:
      break;
  }
  if (translation && translation->has_value() && !(*translation)->empty())
    return **translation;
  return record.default_text;
}
