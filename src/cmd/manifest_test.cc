/*
 * Tests the checksum half of verify-bundle: first the file hasher on its own, then whole runs of
 * the command through runVerify over scratch bundles whose SHA256SUMS and files each case writes.
 * Manifest cases compare the whole standard output: FAIL lines and the summary, then kNoMaterial,
 * then "bundle OK" only when no FAIL is expected. A failing manifest must give
 * errReportedViolation. A manifest that cannot be opened or read must give a plain error, with no
 * output and no signature lookups. Relative bundle paths and the 65535-byte line limit are checked
 * the same way.
 */
#include "cmd/manifest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "build_values.h"
#include "cmd/dispatch.h"
#include "cmd/handlers.h"
#include "cmd/verify_bundle_test_support.h"
#include "common/file_hash.h"
#include "common/fs.h"
#include "support/binary.h"
#include "support/env.h"
#include "support/scratch.h"

namespace cli {
namespace {

using namespace cli::bundletest;

// Checksum manifest

// The digest of the file at `path`, taken by the hasher verify-bundle uses.
common::Result<std::string> fileSHA256(const std::string& path) {
  // A fresh hasher for each call, with AT_FDCWD and an empty second argument, so the path the
  // tests build is what gets opened.
  common::FileHasher hasher;
  return hasher.Hash(AT_FDCWD, "", path);
}

TEST(FileSHA256, StreamsWholeContentAcrossReadBuffers) {
  TempDir tmp;
  writeFile(tmp / "empty", "");
  writeFile(tmp / "abc", "abc");
  // Larger than two read buffers and not a multiple of any power of two, so
  // a lost or repeated chunk changes the digest; "huge" is also past the
  // size from which a second thread reads while the first hashes (8 MiB).
  const auto makeFile = [&](const std::string& name, std::size_t size) {
    std::string content(size, '\0');
    // Byte i is (i * 131 + i / 7) & 0xff; for i = 7 that is (917 + 1) & 0xff = 150. The i / 7 term
    // keeps the pattern from repeating every 256 bytes.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    writeFile(tmp / name, content);
    return sha256Hex(content);
  };
  // 2 MiB + 12345 is 2109497 bytes and 9 MiB + 12345 is 9449529 bytes: neither size ends on a
  // buffer boundary.
  const std::string bigSum = makeFile("big", 2 * 1024 * 1024 + 12345);
  const std::string hugeSum = makeFile("huge", 9 * 1024 * 1024 + 12345);

  struct Case {
    std::string file, want;
  } cases[] = {{"empty", kEmptySum}, {"abc", kAbcSum}, {"big", bigSum}, {"huge", hugeSum}};
  for (const Case& c : cases) {
    common::Result<std::string> got = fileSHA256(tmp / c.file);
    // ASSERT stops at the first file that cannot be hashed, so a missing digest is not also
    // reported as a mismatch.
    ASSERT_TRUE(got.ok()) << c.file << ": " << got.err.Message();
    EXPECT_EQ(got.value, c.want) << c.file;
  }
}

TEST(FileSHA256, ErrorsNameThePath) {
  TempDir tmp;
  std::filesystem::create_directory(tmp / "sub");
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string file, want;
  } cases[] = {
      {"missing", "open " + (tmp / "missing") + ": no such file or directory"},
      {"sub", "read " + (tmp / "sub") + ": is a directory"},
      // A FIFO without a writer must neither block nor hash as empty.
      {"fifo", "read " + (tmp / "fifo") + ": not a regular file"},
  };
  for (const Case& c : cases) {
    common::Result<std::string> got = fileSHA256(tmp / c.file);
    // Only the message is compared. Its first word tells which step failed: "open" for a missing
    // file, "read" for a directory or a FIFO.
    EXPECT_EQ(got.err.Message(), c.want) << c.file;
  }
}

// One manifest, the files of the bundle, and the manifest lines of the output
// (everything before the signature line).
struct ManifestCase {
  std::string name;
  std::string manifest;
  std::vector<std::pair<std::string, std::string>> files;
  std::string want;  // "%DIR%" stands for the bundle's absolute path
};

TEST(VerifyBundle, ManifestEntries) {
  // Most cases share these files: a.txt holds "abc" and e is empty, matching kAbcSum and
  // kEmptySum.
  const std::vector<std::pair<std::string, std::string>> abcAndEmpty = {{"a.txt", "abc"}, {"e", ""}};
  // The digest of "abc" in upper case; the case expects it to be accepted.
  const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  // Of the right length but not hexadecimal. The case expects it to be reported as a checksum
  // mismatch, not as a malformed line.
  const std::string bogus(64, 'z');
  ManifestCase cases[] = {
      {"two-space form, all match", kAbcSum + "  a.txt\n" + kEmptySum + "  e\n", abcAndEmpty,
       "checksums: 2 ok, 0 failed\n"},
      {"upper-case checksum", upper + "  a.txt\n", abcAndEmpty, "checksums: 1 ok, 0 failed\n"},
      {"three spaces, mode marker, white space around the line",
       kAbcSum + "   a.txt\n" + kAbcSum + " *a.txt\n\t " + kAbcSum + "  a.txt \t\n", abcAndEmpty,
       "checksums: 3 ok, 0 failed\n"},
      {"only one mode marker is removed", kAbcSum + " **a.txt\n", {{"*a.txt", "abc"}},
       "checksums: 1 ok, 0 failed\n"},
      {"spaces inside the name belong to it", kAbcSum + "  my file.txt\n", {{"my file.txt", "abc"}},
       "checksums: 1 ok, 0 failed\n"},
      {"carriage returns and no final line feed", kAbcSum + "  a.txt\r\n" + kEmptySum + "  e", abcAndEmpty,
       "checksums: 2 ok, 0 failed\n"},
      {"malformed lines",
       kAbcSum + "\ta.txt\n" + kAbcSum.substr(1) + "  a.txt\n" + kAbcSum + "0  a.txt\n" + kAbcSum + "   \n" +
           kAbcSum + " *\n" + kAbcSum + "\n",
       abcAndEmpty,
       "FAIL  line 1: malformed\nFAIL  line 2: malformed\nFAIL  line 3: malformed\nFAIL  line 4: malformed\n"
       "FAIL  line 5: malformed\nFAIL  line 6: malformed\nchecksums: 0 ok, 6 failed\n"},
      {"skipped lines still count", "# comment\n\n" + kAbcSum + "\n" + kAbcSum + "  a.txt\n", abcAndEmpty,
       "FAIL  line 3: malformed\nchecksums: 1 ok, 1 failed\n"},
      {"escaping paths", kAbcSum + "  ../x\n" + kAbcSum + "  a/../../x\n" + kAbcSum + "  /etc/passwd\n" + kAbcSum +
           "  ..\n",
       abcAndEmpty,
       "FAIL  ../x: path escapes bundle\nFAIL  a/../../x: path escapes bundle\n"
       "FAIL  /etc/passwd: path escapes bundle\nFAIL  ..: path escapes bundle\nchecksums: 0 ok, 4 failed\n"},
      {"paths cleaned inside the bundle", kAbcSum + "  a/../b\n" + kAbcSum + "  ./a.txt\n" + kAbcSum +
           "  d//x/\n" + kAbcSum + "  ..a\n",
       {{"b", "abc"}, {"a.txt", "abc"}, {"d/x", "abc"}, {"..a", "abc"}}, "checksums: 4 ok, 0 failed\n"},
      {"missing file does not stop the others", kAbcSum + "  ./gone\n" + kAbcSum + "  a.txt\n", abcAndEmpty,
       "FAIL  ./gone: open %DIR%/gone: no such file or directory\nchecksums: 1 ok, 1 failed\n"},
      {"name with a NUL byte", kAbcSum + "  a.txt" + std::string(1, '\0') + "x\n", abcAndEmpty,
       "FAIL  a.txt" + std::string(1, '\0') + "x: open %DIR%/a.txt" + std::string(1, '\0') +
           "x: invalid argument\nchecksums: 0 ok, 1 failed\n"},
      {"directory entry", kAbcSum + "  sub\n", {{"sub/x", "abc"}},
       "FAIL  sub: read %DIR%/sub: is a directory\nchecksums: 0 ok, 1 failed\n"},
      {"mismatch and non-hexadecimal checksum", kEmptySum + "  a.txt\n" + bogus + "  a.txt\n", abcAndEmpty,
       "FAIL  a.txt: checksum mismatch\nFAIL  a.txt: checksum mismatch\nchecksums: 0 ok, 2 failed\n"},
      {"duplicates each count", kAbcSum + "  a.txt\n" + kAbcSum + "  a.txt\n" + kEmptySum + "  a.txt\n", abcAndEmpty,
       "FAIL  a.txt: checksum mismatch\nchecksums: 2 ok, 1 failed\n"},
      {"empty manifest", "", {}, "FAIL  SHA256SUMS lists no files\nchecksums: 0 ok, 1 failed\n"},
      {"only comments and blank lines", "# a\n\n   \r\n#b", {},
       "FAIL  SHA256SUMS lists no files\nchecksums: 0 ok, 1 failed\n"},
  };
  for (const ManifestCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    writeFile(tmp / "SHA256SUMS", c.manifest);
    // The files are written after the manifest; cases such as "directory entry" create
    // subdirectories through their file names.
    for (const auto& [name, content] : c.files) writeFile(tmp / name, content);
    RunOutput r = runVerify(tmp.path(), false);
    std::string want = c.want;
    // Every occurrence is replaced, 5 being the length of "%DIR%", because a want string may name
    // the bundle more than once.
    for (std::size_t at; (at = want.find("%DIR%")) != std::string::npos;) want.replace(at, 5, tmp.path());
    // The expected verdict is read off the expected output: any FAIL line means the run must end
    // with a reported violation.
    bool pass = want.find("FAIL") == std::string::npos;
    // kNoMaterial always follows the manifest lines, and "bundle OK" is printed only when nothing
    // failed.
    EXPECT_EQ(r.out, want + kNoMaterial + (pass ? "bundle OK\n" : ""));
    if (pass) {
      EXPECT_FALSE(r.err) << r.err.Message();
    } else {
      EXPECT_TRUE(r.err.Is(errReportedViolation)) << r.err.Message();
    }
  }
}

TEST(VerifyBundle, RelativeDirectoryIsResolvedAgainstWorkingDirectory) {
  TempDir tmp;
  writeFile(tmp / "SHA256SUMS", kAbcSum + "  a.txt\n" + kAbcSum + "  gone\n");
  writeFile(tmp / "a.txt", "abc");
  // A path from the working directory to the bundle. The trailing slash added below must not
  // change what the error names.
  common::Result<std::string> rel = common::fs::Rel(currentDir(), tmp.path());
  ASSERT_TRUE(rel.ok());
  RunOutput r = runVerify(rel.value + "/", false);
  // The error names the absolute path even though DIR was relative.
  EXPECT_EQ(r.out, "FAIL  gone: open " + (tmp / "gone") + ": no such file or directory\n" +
                       "checksums: 1 ok, 1 failed\n" + kNoMaterial);
}

TEST(VerifyBundle, ManifestThatCannotBeReadIsAnError) {
  TempDir tmp;
  std::filesystem::create_directory(tmp / "dir");
  // A directory named SHA256SUMS can be opened but not read, so its error says "read" where a
  // missing manifest says "open".
  std::filesystem::create_directory(tmp / "dir/SHA256SUMS");
  struct Case {
    std::string dir, want;
  } cases[] = {
      {tmp / "missing", "open " + (tmp / "missing") + "/SHA256SUMS: no such file or directory"},
      {tmp.path() + "/./", "open " + (tmp / "SHA256SUMS") + ": no such file or directory"},
      {tmp / "dir", "read " + (tmp / "dir") + "/SHA256SUMS: is a directory"},
  };
  for (const Case& c : cases) {
    RunOutput r = runVerify(c.dir, true);
    EXPECT_EQ(r.err.Message(), c.want);
    EXPECT_FALSE(r.err.Is(errReportedViolation));
    // A manifest that cannot be read prints nothing, not even a summary.
    EXPECT_EQ(r.out, "") << c.dir;
    EXPECT_TRUE(r.lookups.empty()) << "the signature step must not run";
  }
}

TEST(VerifyBundle, LineLengthLimit) {
  const std::string okLine = kAbcSum + "  a.txt\n";
  struct Case {
    std::string name;
    std::string manifest;
    std::string wantOut;
    std::string wantErr;  // empty: the command runs to the end
  } cases[] = {
      {"65535 bytes are accepted", okLine + "#" + std::string(65534, 'x') + "\n" + okLine, "checksums: 2 ok, 0 failed\n",
       ""},
      {"65535 bytes at the end without line feed", okLine + "#" + std::string(65534, 'x'), "checksums: 1 ok, 0 failed\n",
       ""},
      {"65536 bytes stop the command after the lines before",
       kEmptySum + "  a.txt\n" + "#" + std::string(65535, 'x') + "\n" + okLine, "FAIL  a.txt: checksum mismatch\n",
       "line 2 is longer than 65535 bytes"},
      {"65536 bytes at the end without line feed", okLine + "#" + std::string(65535, 'x'), "",
       "line 2 is longer than 65535 bytes"},
      {"the carriage return counts", okLine + "#" + std::string(65534, 'x') + "\r\n", "",
       "line 2 is longer than 65535 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    writeFile(tmp / "SHA256SUMS", c.manifest);
    writeFile(tmp / "a.txt", "abc");
    RunOutput r = runVerify(tmp.path(), false);
    // No expected error: the run must finish with a summary and "bundle OK".
    if (c.wantErr.empty()) {
      EXPECT_FALSE(r.err) << r.err.Message();
      EXPECT_EQ(r.out, c.wantOut + kNoMaterial + "bundle OK\n");
    } else {
      // The limit error names the manifest with a "read" prefix and gives the number of the line
      // that was too long.
      EXPECT_EQ(r.err.Message(), "read " + (tmp / "SHA256SUMS") + ": " + c.wantErr);
      EXPECT_FALSE(r.err.Is(errReportedViolation));
      // Only lines before the overlong one appear in the output, with no summary line.
      EXPECT_EQ(r.out, c.wantOut);
      EXPECT_TRUE(r.lookups.empty()) << "the signature step must not run";
    }
  }
}

// ---------------------------------------------------------------------------
// Signature step

}  // namespace
}  // namespace cli
