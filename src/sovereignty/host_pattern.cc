// Host patterns as the egress lists write them: "*", "*.domain", an exact
// name or a path-style glob, and the normalisation both sides of a match
// share. The ground floor of the engine: it knows no policy.
#include "sovereignty/host_pattern.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"

namespace sovereignty {

std::string_view dropTrailingDot(std::string_view s) {
  if (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s;
}

std::string_view normaliseHost(std::string_view host, std::string* lowered) {
  // Only ASCII capitals and non-ASCII bytes can change under lowering.
  const bool plain = std::all_of(host.begin(), host.end(), [](char c) {
    return !(c >= 'A' && c <= 'Z') && static_cast<unsigned char>(c) < 0x80;
  });
  if (!plain) {
    *lowered = common::ToLower(host);
    host = *lowered;
  }
  return dropTrailingDot(host);
}

namespace {

// One character of a host or pattern: its code point (kRuneError for a
// byte that is not UTF-8) and its bytes.
struct Unit {
  char32_t r;
  std::string_view bytes;
};

std::vector<Unit> units(std::string_view s) {
  std::vector<Unit> out;
  for (std::size_t i = 0; i < s.size();) {
    common::Rune r = common::DecodeRune(s, i);
    out.push_back({r.r, s.substr(i, r.width)});
    i += r.width;
  }
  return out;
}

// A compiled glob: "*" any run of characters except "/", "?" any one
// character except "/", "[...]" a class (leading "^" negates, "a-z" ranges),
// "\" makes the next character literal.
struct GlobToken {
  enum Kind { kStar, kAny, kLiteral, kClass } kind;
  std::string_view literal;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
};

// One class member, possibly escaped; false when the pattern is malformed.
bool classChar(const std::vector<Unit>& p, std::size_t* i, char32_t* out) {
  if (*i >= p.size() || p[*i].bytes == "-" || p[*i].bytes == "]") return false;
  if (p[*i].bytes == "\\") {
    ++*i;
    if (*i >= p.size()) return false;
  }
  if (p[*i].r == common::kRuneError && p[*i].bytes.size() == 1) return false;
  *out = p[*i].r;
  ++*i;
  return *i < p.size();  // a class must still be closed
}

// Compiles a glob; false when it is malformed (such a pattern matches nothing).
bool compileGlob(std::string_view pattern, std::vector<GlobToken>* out) {
  const std::vector<Unit> p = units(pattern);
  for (std::size_t i = 0; i < p.size();) {
    std::string_view c = p[i].bytes;
    if (c == "*") {
      if (out->empty() || out->back().kind != GlobToken::kStar) out->push_back({GlobToken::kStar, {}});
      ++i;
    } else if (c == "?") {
      out->push_back({GlobToken::kAny, {}});
      ++i;
    } else if (c == "\\") {
      if (i + 1 >= p.size()) return false;
      out->push_back({GlobToken::kLiteral, p[i + 1].bytes});
      i += 2;
    } else if (c == "[") {
      GlobToken t{GlobToken::kClass, {}};
      ++i;
      if (i < p.size() && p[i].bytes == "^") {
        t.negated = true;
        ++i;
      }
      while (true) {
        if (i < p.size() && p[i].bytes == "]" && !t.ranges.empty()) {
          ++i;
          break;
        }
        char32_t lo = 0;
        if (!classChar(p, &i, &lo)) return false;
        char32_t hi = lo;
        if (p[i].bytes == "-") {
          ++i;
          if (!classChar(p, &i, &hi)) return false;
        }
        t.ranges.emplace_back(lo, hi);
      }
      out->push_back(std::move(t));
    } else {
      out->push_back({GlobToken::kLiteral, c});
      ++i;
    }
  }
  return true;
}

bool tokenMatches(const GlobToken& t, const Unit& u) {
  switch (t.kind) {
    case GlobToken::kAny: return u.bytes != "/";
    case GlobToken::kLiteral: return t.literal == u.bytes;
    case GlobToken::kClass: {
      bool in = false;
      for (const auto& [lo, hi] : t.ranges) {
        if (lo <= u.r && u.r <= hi) in = true;
      }
      return in != t.negated;
    }
    case GlobToken::kStar: break;
  }
  return false;
}

}  // namespace

// Whole-text glob match, by dynamic programming over (token, character) so
// that no pattern can make it take exponential time.
bool globMatch(std::string_view pattern, std::string_view text) {
  std::vector<GlobToken> tokens;
  if (!compileGlob(pattern, &tokens)) return false;
  const std::vector<Unit> s = units(text);
  // row[j]: the tokens so far match the first j characters.
  std::vector<char> row(s.size() + 1, 0);
  row[0] = 1;
  for (const GlobToken& t : tokens) {
    std::vector<char> next(s.size() + 1, 0);
    if (t.kind == GlobToken::kStar) {
      for (std::size_t j = 0; j <= s.size(); ++j) {
        if (row[j]) {
          next[j] = 1;
        } else if (j > 0 && next[j - 1] && s[j - 1].bytes != "/") {
          next[j] = 1;
        }
      }
    } else {
      for (std::size_t j = 1; j <= s.size(); ++j) next[j] = row[j - 1] && tokenMatches(t, s[j - 1]);
    }
    row.swap(next);
  }
  return row[s.size()] != 0;
}

bool hasGlobChars(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

bool crossesLabel(std::string_view pattern) {
  return pattern.starts_with("*") && pattern != "*" && !pattern.starts_with("*.");
}

std::string_view normaliseHostPattern(std::string_view pattern, std::string* lowered) {
  return normaliseHost(common::TrimWhiteSpace(pattern), lowered);
}

bool HostMatches(std::string_view pattern, std::string_view host) {
  std::string loweredPattern;
  const std::string_view p = normaliseHostPattern(pattern, &loweredPattern);
  std::string lowered;
  const std::string_view h = normaliseHost(host, &lowered);
  if (p.empty() || h.empty()) return false;
  if (p == "*") return true;
  if (p.starts_with("*.") && !hasGlobChars(p.substr(2))) {
    // A label wildcard: at least one label in front of the domain, never the domain itself.
    return h.ends_with(p.substr(1));
  }
  if (!hasGlobChars(p)) return p == h;
  if (crossesLabel(p)) return false;
  return globMatch(p, h);
}

}  // namespace sovereignty
