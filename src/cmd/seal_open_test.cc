#include "cmd/seal_open.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/dispatch.h"
#include "cmd/handlers.h"
#include "common/base64.h"
#include "common/fs.h"
#include "common/json.h"
#include "support/dispatch.h"
#include "support/scratch.h"

namespace cli {
namespace {

using ::testing::HasSubstr;

using testsupport::Outcome;
using testsupport::RunDispatch;


// A recipient key pair made by x25519-keygen in a fresh directory.
class SealOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    dir_ = scratch_.path();
    Outcome r = RunDispatch({"x25519-keygen", "-out-dir", dir_});
    ASSERT_EQ(r.status, 0) << r.err;
    keyFile_ = dir_ + "/recipient.key";
    pubFile_ = dir_ + "/recipient.pub";
    pubText_ = Read(pubFile_);
    keyText_ = Read(keyFile_);
  }

  static std::string Read(const std::string& path) {
    common::Result<std::string> r = common::fs::ReadFile(path);
    EXPECT_TRUE(r.ok()) << r.err.Message();
    return r.value;
  }
  std::string Write(const std::string& name, const std::string& content) const {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string SealText(const std::string& message, const std::string& aad = "") {
    Outcome r = RunDispatch({"seal", "-pub", pubFile_, "-aad", aad}, message);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  testsupport::ScratchDir scratch_;
  std::string dir_, keyFile_, pubFile_, keyText_, pubText_;
};

// The members of a one-line envelope, decoded.
struct EnvelopeParts {
  std::vector<std::string> keys;
  std::vector<std::vector<std::uint8_t>> values;
};
EnvelopeParts Parse(const std::string& line) {
  common::json::Value v;
  EXPECT_FALSE(common::json::Parse(line, common::json::Trailing::kWhiteSpaceOnly, &v));
  EnvelopeParts p;
  for (const auto& [k, x] : v.members) {
    p.keys.push_back(k);
    p.values.emplace_back();
    EXPECT_FALSE(common::base64::Decode(x.text, &p.values.back()));
  }
  return p;
}

TEST_F(SealOpen, SealedLineOpensToTheExactMessage) {
  const std::string message = "line one\nline two without end";
  Outcome s = RunDispatch({"seal", "-pub", pubFile_, "-aad", "release-7"}, message);
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.err, "");
  // One line of compact JSON with the three members in order.
  ASSERT_FALSE(s.out.empty());
  EXPECT_EQ(std::count(s.out.begin(), s.out.end(), '\n'), 1);
  EXPECT_EQ(s.out.back(), '\n');
  EXPECT_EQ(s.out.find(' '), std::string::npos);
  EnvelopeParts p = Parse(s.out);
  EXPECT_EQ(p.keys, (std::vector<std::string>{"ephemeralPub", "nonce", "ciphertext"}));
  EXPECT_EQ(p.values[0].size(), 32u);
  EXPECT_EQ(p.values[1].size(), 12u);
  EXPECT_EQ(p.values[2].size(), message.size() + 16);

  Outcome o = RunDispatch({"open", "-priv", keyFile_, "-aad", "release-7"}, s.out);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, message);
  EXPECT_EQ(o.err, "");

  // The same through -in files, and with further words after the options.
  const std::string msgFile = Write("msg", message);
  Outcome s2 = RunDispatch({"seal", "-pub", pubFile_, "-in", msgFile, "extra", "words"});
  ASSERT_EQ(s2.status, 0) << s2.err;
  const std::string envFile = Write("env.json", s2.out);
  Outcome o2 = RunDispatch({"open", "-priv", keyFile_, "-in", envFile, "extra"});
  ASSERT_EQ(o2.status, 0) << o2.err;
  EXPECT_EQ(o2.out, message);
}

TEST_F(SealOpen, KeyMaterialFromFilesOrInline) {
  std::string pubB64 = pubText_.substr(0, 44);
  std::string keyB64 = keyText_.substr(0, 44);
  struct Case {
    std::string name, pub, priv;
  } cases[] = {
      {"files ending in LF", pubFile_, keyFile_},
      {"files ending in CRLF", Write("crlf.pub", pubB64 + "\r\n"), Write("crlf.key", keyB64 + "\r\n")},
      {"inline", pubB64, keyB64},
      {"inline with white space", " \t" + pubB64 + "\n", "\n" + keyB64 + "  "},
      {"line break inside", pubB64.substr(0, 20) + "\r\n" + pubB64.substr(20), Write("split.key", keyB64.substr(0, 10) + "\n" + keyB64.substr(10))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome s = RunDispatch({"seal", "-pub", c.pub}, "msg");
    ASSERT_EQ(s.status, 0) << s.err;
    Outcome o = RunDispatch({"open", "-priv", c.priv}, s.out);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "msg");
  }
}

TEST_F(SealOpen, FailuresReportTheirErrorAndStatus) {
  const std::string sealed = SealText("secret", "aad-1");
  const std::string missing = dir_ + "/missing";
  const std::string key31 = common::base64::Encode(std::string(31, 'k'));
  // The directory's path is decoded as key text; where it fails depends on the path.
  std::vector<std::uint8_t> unused;
  const std::string dirAsKeyText = common::base64::Decode(dir_, &unused).Message();
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string stdinText;
    int status;
    std::string err;  // the whole report
  } cases[] = {
      {"seal without -pub", {"seal"}, "msg", 2, "tolvin-sovereign: key required\n"},
      {"seal with empty -pub", {"seal", "-pub", ""}, "msg", 2, "tolvin-sovereign: key required\n"},
      {"open without -priv", {"open", "-aad", "x"}, sealed, 2, "tolvin-sovereign: key required\n"},
      {"mistyped key file name", {"seal", "-pub", "recipent.pub"}, "msg", 1,
       "tolvin-sovereign: illegal base64 data at input byte 8\n"},
      {"private key not base64", {"open", "-priv", "not*base64"}, sealed, 1,
       "tolvin-sovereign: illegal base64 data at input byte 3\n"},
      {"a directory is taken as key text", {"seal", "-pub", dir_}, "msg", 1,
       "tolvin-sovereign: " + dirAsKeyText + "\n"},
      {"seal: key of 31 bytes", {"seal", "-pub", key31}, "msg", 1, "tolvin-sovereign: attest: recipient key: x25519: invalid public key size 31, want 32\n"},
      {"seal: all-zero key", {"seal", "-pub", common::base64::Encode(std::string(32, '\0'))}, "msg", 1,
       "tolvin-sovereign: attest: ecdh: x25519: low-order peer key, shared secret is all zero\n"},
      {"open: key of 31 bytes", {"open", "-priv", key31}, sealed, 1,
       "tolvin-sovereign: x25519: invalid private key size 31, want 32\n"},
      {"seal: -in missing", {"seal", "-pub", pubFile_, "-in", missing}, "", 1,
       "tolvin-sovereign: open " + missing + ": no such file or directory\n"},
      {"open: -in missing", {"open", "-priv", keyFile_, "-in", missing}, "", 1,
       "tolvin-sovereign: open " + missing + ": no such file or directory\n"},
      {"open: empty input", {"open", "-priv", keyFile_}, "", 1,
       "tolvin-sovereign: envelope: unexpected end of JSON input\n"},
      {"open: not JSON", {"open", "-priv", keyFile_}, "ephemeralPub=x", 1,
       "tolvin-sovereign: envelope: invalid character 'e' looking for beginning of value\n"},
      {"open: text after the value", {"open", "-priv", keyFile_}, sealed + "{}", 1,
       "tolvin-sovereign: envelope: invalid character '{' after top-level value\n"},
      {"open: not an object", {"open", "-priv", keyFile_}, "[1]", 1,
       "tolvin-sovereign: envelope: json: cannot unmarshal array into value of type object\n"},
      {"open: member of the wrong type", {"open", "-priv", keyFile_}, R"({"nonce":12})", 1,
       "tolvin-sovereign: envelope: json: cannot unmarshal number 12 into field nonce of type base64 text\n"},
      {"open: member not base64", {"open", "-priv", keyFile_}, R"({"ciphertext":"AAA"})", 1,
       "tolvin-sovereign: envelope: illegal base64 data at input byte 3\n"},
      {"open: other aad", {"open", "-priv", keyFile_, "-aad", "aad-2"}, sealed, 1,
       "tolvin-sovereign: attest: cannot open envelope\n"},
      {"open: no aad", {"open", "-priv", keyFile_}, sealed, 1, "tolvin-sovereign: attest: cannot open envelope\n"},
      {"open: empty object", {"open", "-priv", keyFile_}, "{}", 1,
       "tolvin-sovereign: attest: cannot open envelope: ephemeral key: x25519: invalid public key size 0, want 32\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = RunDispatch(c.args, c.stdinText);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    if (c.status == 2) {
      EXPECT_EQ(r.stdinPos, 0) << "standard input was read before the key";
    }
  }
}

// The low-order X25519 values (and their non-canonical forms) agree an
// all-zero secret with every private key: seal refuses them as recipient
// keys, open as the one-time key of an envelope.
TEST_F(SealOpen, LowOrderKeysAreRefused) {
  const char* lowOrder[] = {
      "0000000000000000000000000000000000000000000000000000000000000000",  // 0
      "0100000000000000000000000000000000000000000000000000000000000000",  // 1
      "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",  // order 8
      "5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157",  // order 8
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p - 1
      "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p
      "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p + 1
      "0000000000000000000000000000000000000000000000000000000000000080",  // 2^255
  };
  const std::string zeroSecret = "x25519: low-order peer key, shared secret is all zero\n";
  for (const char* hex : lowOrder) {
    SCOPED_TRACE(hex);
    std::string raw;
    for (int i = 0; i < 64; i += 2) raw.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    const std::string b64 = common::base64::Encode(raw);

    Outcome s = RunDispatch({"seal", "-pub", b64}, "msg");
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(s.err, "tolvin-sovereign: attest: ecdh: " + zeroSecret);

    const std::string envelope = R"({"ephemeralPub":")" + b64 + R"(","nonce":")" +
                                 common::base64::Encode(std::string(12, 'n')) + R"(","ciphertext":")" +
                                 common::base64::Encode(std::string(20, 'c')) + R"("})";
    Outcome o = RunDispatch({"open", "-priv", keyFile_}, envelope);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "tolvin-sovereign: attest: cannot open envelope: ecdh: " + zeroSecret);
  }
}

// Key files hold 45 bytes; a file of more than 64 KiB, or an endless one,
// is refused with the cap rather than read on or taken as key text.
TEST_F(SealOpen, KeyFilesAreReadUpToTheirCap) {
  EXPECT_EQ(kMaxKeyFile, std::size_t{64} << 10);
  std::string padded = pubText_;
  padded.resize(kMaxKeyFile, ' ');
  const std::string atCap = Write("at-cap.pub", padded);
  const std::string over = Write("over.pub", padded + " ");
  const std::string refused = ": larger than the 64 KiB limit\n";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"endless public key", {"seal", "-pub", "/dev/zero"}, "tolvin-sovereign: read /dev/zero" + refused},
      {"endless private key", {"open", "-priv", "/dev/zero"}, "tolvin-sovereign: read /dev/zero" + refused},
      {"public key over the cap", {"seal", "-pub", over}, "tolvin-sovereign: read " + over + refused},
      {"public key of exactly the cap", {"seal", "-pub", atCap}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = RunDispatch(c.args, "msg");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    if (!c.err.empty()) {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.stdinPos, 0) << "the input was read before the key was refused";
    }
  }
}

TEST_F(SealOpen, WriteFailureIsTheCommandsError) {
  const std::string sealed = SealText("secret");
  for (const auto& args : {std::vector<std::string>{"seal", "-pub", pubFile_},
                           std::vector<std::string>{"open", "-priv", keyFile_}}) {
    SCOPED_TRACE(args[0]);
    std::istringstream in(args[0] == "seal" ? "secret" : sealed);
    std::ostream out(nullptr);  // every write fails
    std::ostringstream err;
    int status = exitStatus(dispatch(args, in, out, err), err);
    EXPECT_EQ(status, 1);
    // The stream fails without a system error, which reads as an I/O error.
    EXPECT_EQ(err.str(), "tolvin-sovereign: write standard output: input/output error\n");
  }
}

TEST_F(SealOpen, OpenTakesAnEnvelopeInsideAReleaseRecord) {
  std::string env = SealText("from a release", "rel");
  env.pop_back();  // the line feed
  struct Case {
    std::string name, input;
    bool opens;
  } cases[] = {
      {"record", R"({"releaseId":"r-1","sealed":)" + env + R"(,"renewUntil":"2026-12-31T23:59:59.5+02:00"})", true},
      {"record with other case and null members",
       R"({"ReleaseID":null,"SEALED":)" + env + R"(,"renewalId":"x","signature":"AQ=="})", true},
      {"bare members in other case", [&] {
         std::string s = env;
         s.replace(s.find("ephemeralPub"), 12, "EphemeralPUB");
         s.replace(s.find("ciphertext"), 10, "CipherText");
         return s;
       }(),
       true},
      // A record that does not decode leaves the (empty) bare envelope.
      {"renewUntil not RFC 3339", R"({"sealed":)" + env + R"(,"renewUntil":"tomorrow"})", false},
      {"renewUntil not a string", R"({"sealed":)" + env + R"(,"renewUntil":1})", false},
      {"releaseId of the wrong type", R"({"sealed":)" + env + R"(,"releaseId":7})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = RunDispatch({"open", "-priv", keyFile_, "-aad", "rel"}, c.input);
    if (c.opens) {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.out, "from a release");
    } else {
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(o.err,
                "tolvin-sovereign: attest: cannot open envelope: ephemeral key: x25519: invalid public key size 0, want "
                "32\n");
    }
  }

  // A bare envelope with a ciphertext wins over a record around it.
  std::string both = env;
  both.insert(both.size() - 1, R"(,"sealed":{"ciphertext":"AAAA"})");
  Outcome o = RunDispatch({"open", "-priv", keyFile_, "-aad", "rel"}, both);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "from a release");
}

TEST_F(SealOpen, StandardInputIsCappedButFilesAreReadWhole) {
  EXPECT_EQ(kMaxStdinInput, std::size_t{16} << 20);
  // A small cap stands in for the real one, so that the test stays quick.
  constexpr std::size_t kCap = 100000;
  std::string big(kCap + 1000, 'b');
  big[kCap - 1] = 'L';  // the last byte that counts
  std::istringstream stdinStream(big);
  common::Result<std::string> r = readInput("-", stdinStream, kCap);
  ASSERT_TRUE(r.ok()) << r.err.Message();
  EXPECT_EQ(r.value.size(), kCap);
  EXPECT_EQ(r.value.back(), 'L');
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stdinStream), {}), std::string(1000, 'b'))
      << "standard input was read beyond the cap";

  const std::string bigFile = Write("big", big);
  std::istringstream unused("not read");
  common::Result<std::string> f = readInput(bigFile, unused, kCap);
  ASSERT_TRUE(f.ok()) << f.err.Message();
  EXPECT_EQ(f.value, big);
  EXPECT_EQ(unused.tellg(), 0);

  // The commands seal what readInput gives them, the file whole.
  Outcome s = RunDispatch({"seal", "-pub", pubFile_, "-in", bigFile});
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(Parse(s.out).values[2].size(), big.size() + 16);
  Outcome o = RunDispatch({"open", "-priv", keyFile_}, s.out);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, big);
}

TEST(ReadInput, DashOrEmptyMeansStandardInput) {
  for (const std::string& in : {std::string("-"), std::string()}) {
    std::istringstream stdinStream("from stdin");
    common::Result<std::string> r = readInput(in, stdinStream);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value, "from stdin");
  }
}

TEST(ParseRecipientKey, WipesTheKeyBytesWhetherOrNotTheyParse) {
  for (std::size_t n : {31u, 32u, 33u}) {
    SCOPED_TRACE(n);
    std::vector<std::uint8_t> bytes(n, 0x5A);
    common::Result<attest::PrivateKey> k = parseRecipientKey(&bytes);
    EXPECT_EQ(k.ok(), n == 32) << k.err.Message();
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(n, 0));
  }
}

TEST(ReadKeyMaterial, EmptyIsAUsageError) {
  common::Result<std::vector<std::uint8_t>> r = readKeyMaterial("");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(isUsageError(r.err));
  EXPECT_EQ(r.err.Message(), "key required");
}

}  // namespace
}  // namespace cli
