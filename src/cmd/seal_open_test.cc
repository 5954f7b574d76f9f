// seal and open that succeed: the envelope's form, key material in its
// accepted forms, envelopes inside release records, and how much input is
// read.
#include "cmd/seal_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cmd/seal_open_test_support.h"
#include "common/base64.h"
#include "common/json.h"
#include "support/dispatch.h"

namespace cli {
namespace {

using namespace cli::sealtest;
using testsupport::Outcome;
using testsupport::RunDispatch;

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

// Messages and envelopes of several MiB pass through seal and open in
// pieces; the pieces must join to the exact message, and standard input
// must still stop at its cap.
TEST_F(SealOpen, LargeMessagesPassInPieces) {
  std::string big(kMaxStdinInput + 5, 'b');
  for (std::size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>(i >> 12);
  Outcome s = RunDispatch({"seal", "-pub", pubFile_, "-aad", "a"}, big);
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.stdinPos, static_cast<std::streamoff>(kMaxStdinInput)) << "standard input was read beyond the cap";
  // One line: the members up to the ciphertext, its base64, the end.
  const std::size_t head = s.out.find(R"("ciphertext":")") + 14;
  EXPECT_EQ(s.out.size(), head + common::base64::EncodedSize(kMaxStdinInput + 16) + 3);
  EXPECT_EQ(s.out.find('\n'), s.out.size() - 1);
  Outcome o = RunDispatch({"open", "-priv", keyFile_, "-aad", "a", "-in", Write("capped.json", s.out)});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(o.out.size() == kMaxStdinInput && big.compare(0, kMaxStdinInput, o.out) == 0);

  // A file is read whole, whatever its size; its envelope opens from a file
  // and from standard input alike.
  const std::string message = big.substr(0, (std::size_t{4} << 20) + 1);
  Outcome f = RunDispatch({"seal", "-pub", pubFile_, "-in", Write("message", message)});
  ASSERT_EQ(f.status, 0) << f.err;
  for (bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "envelope from a file" : "envelope from standard input");
    Outcome r = fromFile ? RunDispatch({"open", "-priv", keyFile_, "-in", Write("envelope.json", f.out)})
                         : RunDispatch({"open", "-priv", keyFile_}, f.out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == message);
  }
}

// A message given as a FIFO that its writer opens only after seal did:
// seal waits for the writer and seals its text, as for any named file; the
// envelope opens from a FIFO too.
TEST_F(SealOpen, AFifoIsReadFromItsLateWriter) {
  const std::string fifo = dir_ + "/message.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Writes once the FIFO has a reader: a writer that opens without waiting
  // fails until then. Gives up after some seconds, so that a reader that
  // never opens fails the test instead of hanging it.
  std::thread writer([&fifo] {
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 10000; ++tries) {
      fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(fd, 0) << "no reader opened the FIFO";
    ASSERT_EQ(::write(fd, "written late", 12), 12);
    ::close(fd);
  });
  Outcome s = RunDispatch({"seal", "-pub", pubFile_, "-in", fifo});
  writer.join();
  ASSERT_EQ(s.status, 0) << s.err;
  // open reads a FIFO whole, without waiting for a writer: here the
  // envelope waits in the FIFO, held open by a reader that reads nothing.
  const int keep = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_TRUE(keep >= 0 && fd >= 0);
  ASSERT_EQ(::write(fd, s.out.data(), s.out.size()), static_cast<ssize_t>(s.out.size()));
  ::close(fd);
  Outcome o = RunDispatch({"open", "-priv", keyFile_, "-in", fifo});
  ::close(keep);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "written late");
}

TEST(ReadInput, DashOrEmptyMeansStandardInput) {
  for (const std::string& in : {std::string("-"), std::string()}) {
    std::istringstream stdinStream("from stdin");
    common::Result<std::string> r = readInput(in, stdinStream);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value, "from stdin");
  }
}

}  // namespace
}  // namespace cli
