#include "common/text.h"

#include <utf8proc.h>

#include "common/ascii.h"

namespace common {

Rune DecodeRune(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t n = 0;
  char32_t r = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, r = b0 & 0x07, min = 0x10000;
  } else {
    return {kRuneError, 1};
  }
  if (i + n > s.size()) return {kRuneError, 1};
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {kRuneError, 1};
    r = (r << 6) | (b & 0x3F);
  }
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {kRuneError, 1};
  return {r, n};
}

void AppendRune(std::string* out, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  if (r < 0x80) {
    out->push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (r >> 6)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (r >> 12)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (r >> 18)));
    out->push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

bool ValidUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    Rune r = DecodeRune(s, i);
    if (r.r == kRuneError && r.width == 1) return false;
    i += r.width;
  }
  return true;
}

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view TrimWhiteSpace(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    Rune r = DecodeRune(s, start);
    if ((r.r == kRuneError && r.width == 1) || !IsSpace(r.r)) break;
    start += r.width;
  }
  std::size_t end = s.size();
  while (end > start) {
    // Step back to the start of the last character.
    std::size_t k = end - 1;
    while (k > start && end - k < 4 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    Rune r = DecodeRune(s, k);
    if (k + r.width != end) {  // not one valid character ending at `end`
      break;
    }
    if ((r.r == kRuneError && r.width == 1) || !IsSpace(r.r)) break;
    end = k;
  }
  return s.substr(start, end - start);
}

std::string_view TrimRightBytes(std::string_view s, std::string_view cutset) {
  std::size_t e = s.find_last_not_of(cutset);
  if (e == std::string_view::npos) return s.substr(0, 0);
  return s.substr(0, e + 1);
}

namespace {
template <class F>
std::string mapRunes(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Rune r = DecodeRune(s, i);
    if (r.r == kRuneError && r.width == 1) {
      out.push_back(s[i]);
    } else {
      AppendRune(&out, f(r.r));
    }
    i += r.width;
  }
  return out;
}
}  // namespace

std::string ToLower(std::string_view s) {
  // ASCII text maps byte by byte, without decoding.
  bool ascii = true;
  for (std::size_t i = 0; ascii && i < s.size(); ++i) ascii = static_cast<unsigned char>(s[i]) < 0x80;
  if (ascii) return AsciiLower(s);
  return mapRunes(s, [](char32_t r) { return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r))); });
}

std::string ToUpper(std::string_view s) {
  return mapRunes(s, [](char32_t r) { return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(r))); });
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(AsciiLowerRune(static_cast<unsigned char>(c)));
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    Rune ra = DecodeRune(a, i);
    Rune rb = DecodeRune(b, j);
    i += ra.width;
    j += rb.width;
    if (ra.r == rb.r) continue;
    if (ra.r < 0x80 && rb.r < 0x80) {
      // Two ASCII letters fold alike only into each other.
      if (AsciiLowerRune(ra.r) == AsciiLowerRune(rb.r)) continue;
      return false;
    }
    auto x = static_cast<utf8proc_int32_t>(ra.r);
    auto y = static_cast<utf8proc_int32_t>(rb.r);
    if (utf8proc_tolower(x) == utf8proc_tolower(y)) continue;
    if (utf8proc_toupper(x) == utf8proc_toupper(y)) continue;
    return false;
  }
  return i == a.size() && j == b.size();
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::vector<std::string> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t p = s.find(sep, start);
    if (p == std::string_view::npos || sep.empty()) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, p - start));
    start = p + sep.size();
  }
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace common
