// seal and open that fail: missing and malformed keys, low-order keys, key
// files past their cap, envelopes that do not open, output that cannot be
// written, and key bytes wiped on every path.
#include "cmd/seal_open.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/dispatch.h"
#include "cmd/handlers.h"
#include "cmd/seal_open_test_support.h"
#include "common/base64.h"
#include "support/dispatch.h"

namespace cli {
namespace {

using namespace cli::sealtest;
using testsupport::Outcome;
using testsupport::RunDispatch;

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
       "tolvin-sovereign: invalid base64 at byte 8\n"},
      {"private key not base64", {"open", "-priv", "not*base64"}, sealed, 1,
       "tolvin-sovereign: invalid base64 at byte 3\n"},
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
       "tolvin-sovereign: envelope: json: line 1, column 1: the text ends before the JSON value is complete\n"},
      {"open: not JSON", {"open", "-priv", keyFile_}, "ephemeralPub=x", 1,
       "tolvin-sovereign: envelope: json: line 1, column 1: unexpected character 'e' where a value should begin\n"},
      {"open: text after the value", {"open", "-priv", keyFile_}, sealed + "{}", 1,
       "tolvin-sovereign: envelope: json: line 2, column 1: unexpected character '{' after the JSON value\n"},
      {"open: not an object", {"open", "-priv", keyFile_}, "[1]", 1,
       "tolvin-sovereign: envelope: json: cannot read array as object\n"},
      {"open: member of the wrong type", {"open", "-priv", keyFile_}, R"({"nonce":12})", 1,
       "tolvin-sovereign: envelope: json: field nonce: cannot read number 12 as base64 text\n"},
      {"open: member not base64", {"open", "-priv", keyFile_}, R"({"ciphertext":"AAA"})", 1,
       "tolvin-sovereign: envelope: invalid base64 at byte 3\n"},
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

// open reads an envelope file in pieces and standard input whole, and both
// leave any text that is not in the plain form of envelopes to the general
// JSON reader: whatever the text, the two must end alike.
TEST_F(SealOpen, EnvelopeFromAFileEndsAsFromStandardInput) {
  const std::string sealed = SealText("secret", "aad-1");
  const std::string big = SealText(std::string((std::size_t{5} << 20) + 3, 'm'), "aad-1");
  const std::string body = sealed.substr(0, sealed.size() - 2);  // without the closing brace and line feed
  const std::string ct = common::base64::Encode(std::string(40, 'c'));
  const std::string texts[] = {
      sealed,
      " \r\n" + body + "\n,\"unknown\":null } \n\t",
      body + ",\"CIPHERTEXT\":\"" + ct + "\"}",          // a later member in other case wins
      body + ",\"ciphertext\":null}",                      // null empties it
      R"({"sealed":)" + sealed + "}",                       // inside a release record
      R"({"releaseId":"r","sealed":)" + sealed + R"(,"renewUntil":"not a time"})",
      body + ",\"x\":\"\\u0041\"}",                      // an escape: the general reader's
      body + ",\"x\":[1,{\"y\":2.5e3}]}",
      body + ",\"ciphertext\":\"AAA\"}",                    // bad base64 in the last member
      body + ",\"ciphertext\":\"AA=A\"}",
      body + ",\"nonce\":7}",
      body + "}{",                                          // text after the value
      body + "\n\n  x",
      body,                                                 // truncated
      sealed.substr(0, sealed.size() / 2),
      "{\"ciphertext\":\"" + ct.substr(0, 5),
      "", "{}", "[1]", "null", "{\"ciphertext\":{}}",
      big,
      big.substr(0, big.size() - 3) + "\"}x",            // declined at the very end of many pieces
      big.substr(0, big.size() - 40) + "@\"}",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size() < 300 ? text : text.substr(0, 60) + "... (" + std::to_string(text.size()) + " bytes)");
    Outcome fromStdin = RunDispatch({"open", "-priv", keyFile_, "-aad", "aad-1"}, text);
    Outcome fromFile = RunDispatch({"open", "-priv", keyFile_, "-aad", "aad-1", "-in", Write("envelope.json", text)});
    EXPECT_EQ(fromFile.status, fromStdin.status);
    EXPECT_TRUE(fromFile.out == fromStdin.out);
    EXPECT_EQ(fromFile.err, fromStdin.err);
  }
}

// An envelope file that states a length beyond any envelope open can read
// is refused before anything is set aside for it (the files here are sparse
// and take no room on disk).
TEST_F(SealOpen, EnvelopeFilesPastTheCapAreRefusedAtOnce) {
  const std::size_t lengths[] = {kMaxEnvelopeFile + 1, std::size_t{1} << 40};
  for (std::size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::string path = Write("huge.json", "{\"ciphertext\":\"");
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
    Outcome r = RunDispatch({"open", "-priv", keyFile_, "-in", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tolvin-sovereign: read " + path + ": larger than the 4096 MiB limit\n");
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

// A key file that changes while it is read is read once more; one that
// changes again is refused, never taken as key text, and a message file
// changed while open reads it is refused alike.
TEST_F(SealOpen, FilesThatKeepChangingWhileReadAreRefused) {
  const std::string sealed = SealText("secret");
  const std::string envelope = Write("envelope.json", sealed);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string target;
    bool once;
    std::string err;
  } cases[] = {
      {"public key changed once", {"seal", "-pub", pubFile_}, pubFile_, true, ""},
      {"public key changing", {"seal", "-pub", pubFile_}, pubFile_, false,
       "tolvin-sovereign: " + pubFile_ + " changed while it was read\n"},
      {"private key changing", {"open", "-priv", keyFile_, "-in", envelope}, keyFile_, false,
       "tolvin-sovereign: " + keyFile_ + " changed while it was read\n"},
      {"envelope changing", {"open", "-priv", keyFile_, "-in", envelope}, envelope, false,
       "tolvin-sovereign: " + envelope + " changed while it was read\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int changes = 0;
    // White space added after the first block of each reading: the key and
    // the envelope stay what they were, only the file changed.
    common::fs::SetBetweenReadsForTest([&](const std::string& path, std::size_t before) {
      if (path != c.target || before != 0 || (c.once && changes > 0)) return;
      ++changes;
      std::ofstream(path, std::ios::binary | std::ios::app) << " ";
    });
    Outcome r = RunDispatch(c.args, "msg");
    common::fs::SetBetweenReadsForTest(nullptr);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    EXPECT_GE(changes, 1);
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
