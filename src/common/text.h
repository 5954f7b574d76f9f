// Text helpers shared by every package: UTF-8 decoding, Unicode white space,
// case mapping and case-insensitive comparison.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

constexpr char32_t kRuneError = 0xFFFD;

// Decodes the UTF-8 character that starts at s[i]. Invalid, overlong,
// surrogate or truncated sequences decode as kRuneError with width 1.
struct Rune {
  char32_t r;
  std::size_t width;
};
Rune DecodeRune(std::string_view s, std::size_t i);
void AppendRune(std::string* out, char32_t r);
bool ValidUTF8(std::string_view s);

// White space as Unicode defines it (tab, LF, VT, FF, CR, space, U+0085,
// U+00A0 and the other White_Space characters).
bool IsSpace(char32_t r);
// Removes Unicode white space from both ends; bytes that are not valid
// UTF-8 are never white space.
std::string_view TrimWhiteSpace(std::string_view s);
// Removes only the given ASCII bytes from the right end.
std::string_view TrimRightBytes(std::string_view s, std::string_view cutset);

// Unicode case mapping character by character; bytes that are not valid
// UTF-8 are kept unchanged.
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);
std::string AsciiLower(std::string_view s);

// Equality under Unicode simple case folding.
bool EqualFold(std::string_view a, std::string_view b);

bool Contains(std::string_view s, std::string_view part);
std::vector<std::string> Split(std::string_view s, std::string_view sep);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);

}  // namespace common
