#include "yaml/json_text.h"

#include <cstddef>
#include <string_view>

namespace yaml {

namespace {

namespace json = common::json;

constexpr std::size_t kLongestKey = 1000;  // libyaml drops a simple key past 1024
constexpr std::size_t kMostDigits = 18;
constexpr int kDeepest = 64;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text's look, token by token, without its structure (the JSON reader
// judges that).
bool looksPlain(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\n')) ++i;
  if (i == t.size() || t[i] != '{') return false;
  int depth = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c != '\n' && (c < 0x20 || c > 0x7E)) return false;
    if (c == '"') {
      const std::size_t open = i++;
      for (;; ++i) {
        if (i >= t.size() || t[i] < 0x20 || t[i] > 0x7E) return false;
        if (t[i] == '"') break;
        if (t[i] == '\\') {
          ++i;
          if (i >= t.size() || (t[i] != '"' && t[i] != '\\' && t[i] != 'n' && t[i] != 't')) return false;
        }
      }
      ++i;
      std::size_t j = i;
      while (j < t.size() && (t[j] == ' ' || t[j] == '\n')) ++j;
      if (j < t.size() && t[j] == ':') {
        // A key: on its colon's line, and short.
        if (t.substr(i, j - i).find('\n') != std::string_view::npos || j - open > kLongestKey) return false;
      }
      continue;
    }
    if (c == '-' || isDigit(c)) {
      if (c == '-') ++i;
      const std::size_t digits = i;
      while (i < t.size() && isDigit(t[i])) ++i;
      const std::size_t n = i - digits;
      if (n == 0 || n > kMostDigits || (n > 1 && t[digits] == '0') || (c == '-' && n == 1 && t[digits] == '0')) {
        return false;
      }
      if (i < t.size() && (t[i] == '.' || t[i] == 'e' || t[i] == 'E')) return false;
      continue;
    }
    if (c == '{' || c == '[') {
      if (++depth > kDeepest) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
    ++i;
  }
  return true;
}

}  // namespace

bool ReadJSONAsYAMLWould(std::string_view text, json::TextCursor* out) {
  // YAML keeps a repeated key's later value at the first one's place, JSON
  // both.
  return looksPlain(text) && !out->Open(text, json::Trailing::kWhiteSpaceOnly) && out->KeysOnce();
}

}  // namespace yaml
