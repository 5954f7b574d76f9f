// The parts of a URL that the endpoint check reads.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace sovereignty {

struct URL {
  std::string Scheme;        // lower case
  bool HasAuthority = false;  // "//" followed the scheme
  bool HasUserinfo = false;   // an "@" in the authority
  std::string Userinfo;
  std::string HostPort;  // the authority after the userinfo, as written
  std::string Host;      // brackets and port removed; an IPv6 zone as "%zone"
  std::string Port;
  std::string Opaque;    // the text after "scheme:" when no authority follows
  std::string Path;
  bool HasQuery = false;
  std::string Query;
  bool HasFragment = false;
  std::string Fragment;
};
common::Result<URL> ParseURL(std::string_view text);

// The URL written back without its userinfo and "@".
std::string redact(const URL& url);

}  // namespace sovereignty
