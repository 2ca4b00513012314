// The Hanzi-to-pinyin table behind the member list's sort names, generated
// at build time (tools/pinyin/gen_pinyin_table.py) from the Unihan readings
// of Debian's unicode-data.
//
//   const char* entry = zuv::utility::pinyin_table[0x4EBA - zuv::utility::kPinyinFirst];
//   // "ren"
//
// One entry per code point from U+4E00 to U+9FA5: null for a character
// without a reading, else toneless lower-case readings separated by
// commas, the one to use first. Read-only; any thread.

#ifndef UI_TOOLBAR_PINYIN_TABLE_H_
#define UI_TOOLBAR_PINYIN_TABLE_H_

namespace zuv {
namespace utility {

constexpr unsigned kPinyinFirst = 0x4E00;
constexpr unsigned kPinyinLast = 0x9FA5;
constexpr unsigned kPinyinTableSize = kPinyinLast - kPinyinFirst + 1;  // 20,902

extern const char* const pinyin_table[kPinyinTableSize];

}  // namespace utility
}  // namespace zuv

#endif  // UI_TOOLBAR_PINYIN_TABLE_H_
