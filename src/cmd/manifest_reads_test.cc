#include "cmd/manifest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/batch_read.h"
#include "cmd/verify_bundle_test_support.h"
#include "support/scratch.h"

namespace cli {
namespace {

using bundletest::sha256Hex;
using bundletest::writeFile;

// A bundle whose manifest lists, between runs of ordinary small files, every
// kind of entry that must leave the batched reads for the ordinary ones: a
// missing file, a directory, a FIFO, links to a file, to a device and to a
// directory, files in subdirectories (missing ones, and one reached through
// a linked directory), an empty file, files around the
// batch reader's size limit and one far above it, plus malformed and
// escaping lines and wrong and upper-case checksums. There are enough
// files for several full batches and a part batch at the end.
struct MixedBundle {
  testsupport::ScratchDir dir;
  std::string manifest;

  MixedBundle() {
    const std::string& d = dir.path();
    auto file = [&](const std::string& name, const std::string& content) {
      writeFile(d + "/" + name, content);
      return sha256Hex(content);
    };
    auto line = [&](const std::string& sum, const std::string& name) { manifest += sum + "  " + name + "\n"; };
    auto smallFiles = [&](int from, int count) {
      for (int i = from; i < from + count; ++i) {
        std::string name = "f" + std::to_string(i);
        std::string sum = file(name, std::string(1000 + i, static_cast<char>('a' + i % 26)));
        // Every seventh listed with a wrong checksum, every eleventh in upper case.
        if (i % 7 == 3) sum[0] = sum[0] == '0' ? '1' : '0';
        if (i % 11 == 5) {
          for (char& c : sum) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        line(sum, name);
      }
    };
    smallFiles(0, 70);
    line(std::string(64, 'a'), "missing");
    std::filesystem::create_directory(d + "/adir");
    line(std::string(64, 'a'), "adir");
    EXPECT_EQ(::mkfifo((d + "/fifo").c_str(), 0600), 0);
    line(bundletest::kEmptySum, "fifo");
    line(file("target", "linked"), "link");
    std::filesystem::create_symlink(d + "/target", d + "/link");
    std::filesystem::create_symlink("/dev/null", d + "/devnull");
    line(bundletest::kEmptySum, "devnull");
    std::filesystem::create_directory_symlink(d + "/adir", d + "/dirlink");
    line(std::string(64, 'a'), "dirlink");
    line(file("sub/inner", "inner"), "sub/inner");
    line(file("sub/deeper/most", "most"), "sub/deeper/most");
    line(std::string(64, 'a'), "sub/missing");
    line(std::string(64, 'a'), "nodir/file");
    std::filesystem::create_directory_symlink(d + "/sub", d + "/sublink");
    line(file("sub/viasub", "via"), "sublink/viasub");
    line(file("empty", ""), "empty");
    line(file("atlimit", std::string(common::BatchReader::kSlotBytes, 'x')), "atlimit");
    line(file("overlimit", std::string(common::BatchReader::kSlotBytes + 1, 'y')), "overlimit");
    line(file("large", std::string(3 * common::BatchReader::kSlotBytes + 17, 'z')), "large");
    manifest += "not a manifest line\n";
    line(bundletest::kAbcSum, "../outside");
    line(file("dotted", "dotted"), "./dotted");
    line(file("starred", "starred"), "*starred");
    smallFiles(70, 100);
    line(file("f5", std::string(1005, 'f')), "f5");  // listed twice, the second time right
    smallFiles(170, 30);
    writeFile(d + "/SHA256SUMS", manifest);
  }
};

struct Checked {
  common::Result<int> result;
  std::string out;
};

Checked check(const std::string& dir, ManifestReads reads) {
  std::ostringstream out;
  common::Result<int> r = checkManifest(dir, out, reads);
  return {r, out.str()};
}

TEST(BatchedManifestReads, GiveTheVerdictsOfReadingEachFileOnItsOwn) {
  MixedBundle b;
  const std::string& d = b.dir.path();
  Checked one = check(d, ManifestReads::kOneByOne);
  Checked batched = check(d, ManifestReads::kBatched);
  ASSERT_TRUE(one.result.ok()) << one.result.err.Message();
  ASSERT_TRUE(batched.result.ok()) << batched.result.err.Message();
  EXPECT_EQ(batched.out, one.out);
  EXPECT_EQ(batched.result.value, one.result.value);

  // The reference itself: each odd entry fails in its own words.
  for (const std::string& want : std::vector<std::string>{
           "FAIL  f3: checksum mismatch\n",
           "FAIL  missing: open " + d + "/missing: no such file or directory\n",
           "FAIL  adir: read " + d + "/adir: is a directory\n",
           "FAIL  fifo: read " + d + "/fifo: not a regular file\n",
           "FAIL  devnull: read " + d + "/devnull: not a regular file\n",
           "FAIL  dirlink: read " + d + "/dirlink: is a directory\n",
           "FAIL  sub/missing: open " + d + "/sub/missing: no such file or directory\n",
           "FAIL  line 86: malformed\n",
           "FAIL  ../outside: path escapes bundle\n",
       }) {
    EXPECT_NE(one.out.find(want), std::string::npos) << want;
  }
  // 200 small files (29 listed wrong), f5 listed again rightly, and link,
  // sub/inner, sub/deeper/most, sublink/viasub, empty, atlimit, overlimit,
  // large, ./dotted, *starred.
  EXPECT_NE(one.out.find("checksums: 182 ok, 38 failed\n"), std::string::npos) << one.out;
}

TEST(BatchedManifestReads, StopAtAnUnreadableManifestAfterTheLinesBeforeIt) {
  MixedBundle b;
  const std::string& d = b.dir.path();
  // A line longer than any manifest line may be ends the reading.
  writeFile(d + "/SHA256SUMS", b.manifest + std::string(70000, 'x') + "\n");
  Checked one = check(d, ManifestReads::kOneByOne);
  Checked batched = check(d, ManifestReads::kBatched);
  ASSERT_FALSE(one.result.ok());
  ASSERT_FALSE(batched.result.ok());
  EXPECT_EQ(batched.result.err.Message(), one.result.err.Message());
  EXPECT_EQ(batched.out, one.out);
  EXPECT_NE(one.out.find("FAIL  f3: checksum mismatch\n"), std::string::npos);
}

}  // namespace
}  // namespace cli
