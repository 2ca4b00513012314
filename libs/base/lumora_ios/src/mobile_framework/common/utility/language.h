// The process-wide language type and the choice of a built-in text by it.
// Start-up sets the type from the launch command; the CGI request heads carry
// it and the settings code picks its texts with it.
//
//   SetLanguageType(kLanguageEnglish);
//   const char* title = SelectByLanguage(GetLanguageType(), kTitleSimplified,
//                                        "Meeting", kTitleTraditional);
//
// Note that these values differ from the launch command's own enumeration.
// The type may be read and written from any thread.

#ifndef COMMON_UTILITY_LANGUAGE_H_
#define COMMON_UTILITY_LANGUAGE_H_

#include <optional>
#include <string>

constexpr int kLanguageDefault = 0;  // Simplified Chinese.
constexpr int kLanguageEnglish = 1;
constexpr int kLanguageTraditionalChinese = 2;

// 0 until set.
int GetLanguageType();
void SetLanguageType(int type);

// |english_text| for 1, |traditional_text| for 2, |default_text| otherwise.
const char* SelectByLanguage(int type,
                             const char* default_text,
                             const char* english_text,
                             const char* traditional_text);

// A text with optional translations.
struct LocalizedText {
  std::string default_text;
  std::optional<std::string> english;
  std::optional<std::string> traditional;
};

// By the current language type: the matching translation when it is present
// and not empty, else the default text.
std::string SelectTranslation(const LocalizedText& record);

#endif  // COMMON_UTILITY_LANGUAGE_H_
