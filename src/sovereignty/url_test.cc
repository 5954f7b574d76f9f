// URLs as the endpoint check reads them, and written back without their
// credentials.
#include "sovereignty/url.h"

#include <gtest/gtest.h>

#include <vector>

#include "sovereignty/url.h"

namespace sovereignty {
namespace {

TEST(ParseURL, ReadingRules) {
  struct Case {
    const char* text;
    bool ok;
    const char* scheme;
    const char* host;
    bool userinfo;
  };
  const std::vector<Case> cases = {
      {"https://api.example.com/v1?q=1#f", true, "https", "api.example.com", false},
      {"HTTP://Host.Example.COM:8080", true, "http", "Host.Example.COM", false},
      {"http://h:", true, "http", "h", false},  // an empty port is allowed
      {"http://h:abc/", false, "", "", false},
      {"http://h:-1/", false, "", "", false},
      {"http://[::1]:8443/x", true, "http", "::1", false},
      {"http://[fe80::1%25eth0]/", true, "http", "fe80::1%eth0", false},
      {"http://[fe80::1%eth0]/", false, "", "", false},
      {"http://[fe80::1%25]/", false, "", "", false},
      {"http://[::1/", false, "", "", false},
      {"http://[1.2.3.4]/", false, "", "", false},
      {"http://[::1]x/", false, "", "", false},
      {"http://u:p@h/", true, "http", "h", true},
      {"http://@h/", true, "http", "h", true},
      {"http://a@b@h/", true, "http", "h", true},  // userinfo runs to the last "@"
      {"http:host", true, "http", "", false},      // no "//": no authority
      {"http:/path", true, "http", "", false},
      {"http://", true, "http", "", false},
      {"mailto:x@example.com", true, "mailto", "", false},
      // Without a scheme no authority is read: "//..." is a path.
      {"//api.example.com/v1", true, "", "", false},
      {"//u:p@h:port/", true, "", "", false},
      {"///x", true, "", "", false},
      {"api.example.com", true, "", "", false},
      {"", true, "", "", false},
      {":foo", false, "", "", false},
      {"1http://x", false, "", "", false},  // no scheme, and a colon in the first segment
      {"http://exa mple.com/", false, "", "", false},
      {"http://example.com\t/", false, "", "", false},
      {"http://exa%41mple.com/", false, "", "", false},
      {"http://exa{mple.com/", false, "", "", false},
      {"http://a:b:80/", false, "", "", false},
      {"http://h/%zz", false, "", "", false},
      {"http://h/#%", false, "", "", false},
      {"http://bücher.example/", true, "http", "bücher.example", false},
  };
  for (const auto& c : cases) {
    auto r = ParseURL(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text << ": " << r.err.Message();
    if (!r.ok() || !c.ok) continue;
    EXPECT_EQ(r.value.Scheme, c.scheme) << c.text;
    EXPECT_EQ(r.value.Host, c.host) << c.text;
    EXPECT_EQ(r.value.HasUserinfo, c.userinfo) << c.text;
  }
}

TEST(Redact, DropsUserinfoOnly) {
  auto u = ParseURL("HTTPS://user:secret@api.example.com:8443/v1/models?x=1#top");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(redact(u.value), "https://api.example.com:8443/v1/models?x=1#top");
}

}  // namespace
}  // namespace sovereignty
