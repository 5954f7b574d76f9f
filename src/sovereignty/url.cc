// A small URL reader following the generic URI syntax: just what the
// endpoint check needs (scheme, authority with userinfo, host and port),
// strict about what a host may hold.
#include "sovereignty/url.h"

#include <string>

#include "common/ascii.h"
#include "common/format.h"
#include "common/text.h"
#include "sovereignty/ip.h"

namespace sovereignty {

namespace {

using common::IsAlpha;
using common::IsDigit;
using common::IsHexDigit;

bool isUnreserved(char c) { return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}

// Every "%" must start a two-digit hexadecimal escape.
common::Error checkEscapes(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 2 >= s.size() || !IsHexDigit(s[i + 1]) || !IsHexDigit(s[i + 2])) {
      return common::Errorf("invalid escape %q", std::string(s.substr(i, 3)));
    }
    i += 2;
  }
  return common::Error();
}

common::Error checkPort(std::string_view port) {
  for (char c : port) {
    if (!IsDigit(c)) return common::Errorf("invalid port %q after host", ":" + std::string(port));
  }
  return common::Error();
}

// A registered name (or IPv4 literal): unreserved characters, sub-delimiters
// and non-ASCII bytes. Percent escapes are not accepted in host names.
common::Error checkRegName(std::string_view host) {
  for (char c : host) {
    if (static_cast<unsigned char>(c) >= 0x80 || isUnreserved(c) || isSubDelim(c)) continue;
    return common::Errorf("invalid character %q in host name", std::string(1, c));
  }
  return common::Error();
}

common::Error parseHost(std::string_view hostport, URL* u) {
  if (!hostport.empty() && hostport[0] == '[') {
    std::size_t close = hostport.rfind(']');
    if (close == std::string_view::npos) return common::Error::New("missing \"]\" in host");
    std::string_view after = hostport.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return common::Errorf("unexpected text %q after \"]\" in host", std::string(after));
      if (common::Error e = checkPort(after.substr(1))) return e;
      u->Port = after.substr(1);
    }
    std::string_view inner = hostport.substr(1, close - 1);
    std::string_view addr = inner;
    std::string zone;
    std::size_t z = inner.find("%25");
    if (z != std::string_view::npos) {
      addr = inner.substr(0, z);
      zone = std::string(inner.substr(z + 3));
      if (zone.empty()) return common::Error::New("empty IPv6 zone in host");
      for (char c : zone) {
        if (!isUnreserved(c) && !isSubDelim(c)) {
          return common::Errorf("invalid character %q in IPv6 zone", std::string(1, c));
        }
      }
    }
    if (addr.find('%') != std::string_view::npos) return common::Error::New("invalid IPv6 zone in host");
    const auto ip = AddrOf(addr);
    if (!ip || ip->V4) return common::Error::New("invalid IPv6 address in host");
    u->Host = std::string(addr);
    if (!zone.empty()) u->Host += "%" + zone;
    return common::Error();
  }
  std::string_view host = hostport;
  std::size_t colon = hostport.rfind(':');
  if (colon != std::string_view::npos) {
    if (common::Error e = checkPort(hostport.substr(colon + 1))) return e;
    u->Port = hostport.substr(colon + 1);
    host = hostport.substr(0, colon);
  }
  if (common::Error e = checkRegName(host)) return e;
  u->Host = std::string(host);
  return common::Error();
}

common::Error parseAuthority(std::string_view authority, URL* u) {
  std::string_view hostport = authority;
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    u->HasUserinfo = true;
    std::string_view info = authority.substr(0, at);
    for (char c : info) {
      if (!isUnreserved(c) && !isSubDelim(c) && c != ':' && c != '%' && c != '@') {
        return common::Error::New("invalid character in userinfo");
      }
    }
    if (checkEscapes(info)) return common::Error::New("invalid escape in userinfo");
    u->Userinfo = info;
    hostport = authority.substr(at + 1);
  }
  u->HostPort = hostport;
  return parseHost(hostport, u);
}

}  // namespace

common::Result<URL> ParseURL(std::string_view text) {
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) return common::Error::New("invalid control character in URL");
  }
  URL u;
  std::string_view rest = text;
  bool hasScheme = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (IsAlpha(c)) continue;
    if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return common::Error::New("missing scheme before \":\"");
      u.Scheme = common::AsciiLower(text.substr(0, i));
      rest = text.substr(i + 1);
      hasScheme = true;
    }
    break;
  }

  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    u.HasFragment = true;
    u.Fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
    if (common::Error e = checkEscapes(u.Fragment)) return e;
  }
  if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
    u.HasQuery = true;
    u.Query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }

  if (!rest.starts_with("/")) {
    if (hasScheme) {
      u.Opaque = rest;
      return u;
    }
    // Without a scheme, a colon in the first segment would be misread as one.
    std::string_view segment = rest.substr(0, rest.find('/'));
    if (segment.find(':') != std::string_view::npos) {
      return common::Error::New("first path segment in URL cannot contain colon");
    }
  }
  // An authority follows only a scheme: without one, "//host" is a path.
  if (hasScheme && rest.starts_with("//")) {
    std::string_view after = rest.substr(2);
    std::size_t slash = after.find('/');
    std::string_view authority = after.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : after.substr(slash);
    u.HasAuthority = true;
    if (common::Error e = parseAuthority(authority, &u)) return e;
  }
  if (common::Error e = checkEscapes(rest)) return e;
  u.Path = rest;
  return u;
}

std::string redact(const URL& u) {
  std::string out;
  if (!u.Scheme.empty()) out.append(u.Scheme).append(":");
  if (u.HasAuthority) {
    out.append("//").append(u.HostPort);
  } else {
    out.append(u.Opaque);
  }
  out.append(u.Path);
  if (u.HasQuery) out.append("?").append(u.Query);
  if (u.HasFragment) out.append("#").append(u.Fragment);
  return out;
}

}  // namespace sovereignty
