// ASCII character classes used by the hand-written readers (URLs, addresses,
// YAML scalars, quantities, durations, time stamps). Unicode classes live in
// text.h.
#pragma once

#include <cstddef>
#include <string_view>

namespace common {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// `c` in lower case when it is an ASCII capital letter, otherwise `c`.
constexpr char32_t AsciiLowerRune(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The lower-case hexadecimal digits, by value.
inline constexpr char kHexDigits[] = "0123456789abcdef";

// The value of a hexadecimal digit, or -1 when `c` is not one.
constexpr int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Number of decimal digits at the start of s[pos:].
constexpr std::size_t CountDigits(std::string_view s, std::size_t pos = 0) {
  std::size_t n = 0;
  while (pos + n < s.size() && IsDigit(s[pos + n])) ++n;
  return n;
}

}  // namespace common
