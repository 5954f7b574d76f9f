// The parts of a URL that the endpoint check reads.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace sovereignty {

// The parts are views of the text the URL was read from, which must outlive
// it; only the scheme (lowered) and the host (rewritten for a zone) are
// texts of their own.
struct URL {
  std::string Scheme;        // lower case
  bool HasAuthority = false;  // "//" followed the scheme
  bool HasUserinfo = false;   // an "@" in the authority
  std::string_view Userinfo;
  std::string_view HostPort;  // the authority after the userinfo, as written
  std::string Host;           // brackets and port removed; an IPv6 zone as "%zone"
  std::string_view Port;
  std::string_view Opaque;    // the text after "scheme:" when no authority follows
  std::string_view Path;
  bool HasQuery = false;
  std::string_view Query;
  bool HasFragment = false;
  std::string_view Fragment;
};
common::Result<URL> ParseURL(std::string_view text);

// The URL written back without its userinfo and "@".
std::string redact(const URL& url);

}  // namespace sovereignty
