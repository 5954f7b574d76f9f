#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "attest/keys.h"
#include "cmd/dispatch.h"
#include "common/base64.h"
#include "common/fs.h"
#include "support/dispatch.h"
#include "support/scratch.h"

namespace cli {
namespace {

using ::testing::HasSubstr;

using testsupport::Outcome;
using testsupport::RunDispatch;


// A fresh directory with a known file-creation mask, removed afterwards.
class KeygenDir : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    dir_ = scratch_.path();
    oldMask_ = umask(022);
  }
  void TearDown() override { umask(oldMask_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Read(const std::string& path) {
    common::Result<std::string> r = common::fs::ReadFile(path);
    EXPECT_TRUE(r.ok()) << r.err.Message();
    return r.value;
  }
  static unsigned Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  testsupport::ScratchDir scratch_;
  std::string dir_;
  mode_t oldMask_ = 0;
};

TEST_F(KeygenDir, X25519WritesAMatchingPairWithItsPermissions) {
  Outcome r = RunDispatch({"x25519-keygen", "-out-dir", dir_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "wrote " + Path("recipient.key") + " and " + Path("recipient.pub") + "\n");
  EXPECT_EQ(r.err, "");

  std::string key = Read(Path("recipient.key"));
  std::string pub = Read(Path("recipient.pub"));
  ASSERT_EQ(key.size(), 45u);
  ASSERT_EQ(pub.size(), 45u);
  EXPECT_EQ(key.back(), '\n');
  EXPECT_EQ(pub.back(), '\n');
  EXPECT_EQ(Mode(Path("recipient.key")), 0600u);
  EXPECT_EQ(Mode(Path("recipient.pub")), 0644u);

  std::vector<std::uint8_t> keyBytes, pubBytes;
  ASSERT_FALSE(common::base64::Decode(key.substr(0, 44), &keyBytes));
  ASSERT_FALSE(common::base64::Decode(pub.substr(0, 44), &pubBytes));
  common::Result<attest::PrivateKey> k = attest::ParsePrivateKey(keyBytes);
  ASSERT_TRUE(k.ok());
  common::Result<attest::Bytes> derived = attest::PublicKeyOf(k.value);
  ASSERT_TRUE(derived.ok());
  EXPECT_EQ(derived.value, pubBytes);
}

TEST_F(KeygenDir, SecondRunFailsAndLeavesTheFirstFilesAlone) {
  ASSERT_EQ(RunDispatch({"x25519-keygen", "-out-dir", dir_}).status, 0);
  const std::string key = Read(Path("recipient.key"));
  const std::string pub = Read(Path("recipient.pub"));

  Outcome r = RunDispatch({"x25519-keygen", "-out-dir", dir_});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tolvin-sovereign: open " + Path("recipient.key") + ": file exists\n");
  EXPECT_EQ(Read(Path("recipient.key")), key);
  EXPECT_EQ(Read(Path("recipient.pub")), pub);

  Outcome d = RunDispatch({"dev-keygen", "-out-dir", dir_});
  ASSERT_EQ(d.status, 0) << d.err;
  const std::string devKey = Read(Path("sample-dev.key"));
  Outcome d2 = RunDispatch({"dev-keygen", "-out-dir", dir_});
  EXPECT_EQ(d2.status, 1);
  EXPECT_EQ(d2.out, "");
  EXPECT_THAT(d2.err, HasSubstr(Path("sample-dev.key")));
  EXPECT_EQ(Read(Path("sample-dev.key")), devKey);
}

TEST_F(KeygenDir, ExistingPublicFileFailsAfterThePrivateOne) {
  // Only the public file is in the way: the private file is created and
  // stays, the command fails on the public one and prints no "wrote" line.
  for (const auto& [cmd, priv, pub] : {std::tuple{"x25519-keygen", "recipient.key", "recipient.pub"},
                                       std::tuple{"dev-keygen", "sample-dev.key", "sample-dev.pub"}}) {
    SCOPED_TRACE(cmd);
    ASSERT_FALSE(common::fs::WriteExcl(Path(pub), "occupied\n", 0644));
    Outcome r = RunDispatch({cmd, "-out-dir", dir_});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tolvin-sovereign: open " + Path(pub) + ": file exists\n");
    EXPECT_TRUE(common::fs::Exists(Path(priv)));
    EXPECT_EQ(Mode(Path(priv)), 0600u);
    EXPECT_EQ(Read(Path(pub)), "occupied\n");
  }
}

TEST_F(KeygenDir, PrintedPathsAreJoinedAndCleaned) {
  struct Case {
    std::string outDir, keyPath, pubPath;
  } cases[] = {
      {dir_ + "/a/", dir_ + "/a/recipient.key", dir_ + "/a/recipient.pub"},
      {dir_ + "//b/./", dir_ + "/b/recipient.key", dir_ + "/b/recipient.pub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outDir);
    Outcome r = RunDispatch({"x25519-keygen", "-out-dir", c.outDir});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote " + c.keyPath + " and " + c.pubPath + "\n");
  }

  // The default directory gives bare file names.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  Outcome x = RunDispatch({"x25519-keygen"});
  Outcome d = RunDispatch({"dev-keygen"});
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(x.out, "wrote recipient.key and recipient.pub\n");
  EXPECT_EQ(d.out,
            "wrote sample-dev.key and sample-dev.pub\n"
            "WARNING: the sample verifier is DEV ONLY; anyone with this key can forge attestation.\n");
  EXPECT_TRUE(common::fs::Exists(Path("recipient.key")));
  EXPECT_TRUE(common::fs::Exists(Path("sample-dev.pub")));
}

TEST_F(KeygenDir, MissingOutputDirectoriesAreCreatedPrivate) {
  const std::string deep = Path("x/y/z");
  Outcome r = RunDispatch({"dev-keygen", "-out-dir", deep, "ignored", "words"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& d : {Path("x"), Path("x/y"), deep}) EXPECT_EQ(Mode(d), 0700u) << d;
  EXPECT_EQ(Mode(deep + "/sample-dev.key"), 0600u);
  EXPECT_EQ(Mode(deep + "/sample-dev.pub"), 0644u);
}

TEST_F(KeygenDir, DevKeyFilesAreAMatchingEd25519Pair) {
  ASSERT_EQ(RunDispatch({"dev-keygen", "-out-dir", dir_}).status, 0);
  const std::string key = Read(Path("sample-dev.key"));
  const std::string pub = Read(Path("sample-dev.pub"));
  EXPECT_TRUE(key.starts_with("-----BEGIN PRIVATE KEY-----\n"));
  EXPECT_TRUE(pub.starts_with("-----BEGIN PUBLIC KEY-----\n"));
  BIO* kb = BIO_new_mem_buf(key.data(), static_cast<int>(key.size()));
  EVP_PKEY* k = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
  BIO_free(kb);
  BIO* pb = BIO_new_mem_buf(pub.data(), static_cast<int>(pub.size()));
  EVP_PKEY* p = PEM_read_bio_PUBKEY(pb, nullptr, nullptr, nullptr);
  BIO_free(pb);
  ASSERT_NE(k, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(EVP_PKEY_get_base_id(k), EVP_PKEY_ED25519);
  EXPECT_EQ(EVP_PKEY_eq(k, p), 1);
  EVP_PKEY_free(k);
  EVP_PKEY_free(p);
}

TEST_F(KeygenDir, WriteExclCreatesOnlyNewFiles) {
  ASSERT_FALSE(common::fs::WriteExcl(Path("new"), "content", 0640));
  EXPECT_EQ(Read(Path("new")), "content");
  EXPECT_EQ(Mode(Path("new")), 0640u);

  ASSERT_EQ(symlink(Path("target").c_str(), Path("dangling").c_str()), 0);
  ASSERT_EQ(symlink(Path("new").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0700), 0);
  struct Case {
    std::string name;
  } cases[] = {{"new"}, {"dangling"}, {"link"}, {"dir"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::Error e = common::fs::WriteExcl(Path(c.name), "overwrite", 0600);
    ASSERT_TRUE(e);
    EXPECT_EQ(e.Message(), "open " + Path(c.name) + ": file exists");
  }
  EXPECT_EQ(Read(Path("new")), "content");
  EXPECT_FALSE(common::fs::Exists(Path("target")));  // the dangling link was not followed

  common::Error missing = common::fs::WriteExcl(Path("nodir/file"), "x", 0600);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing.Message(), "open " + Path("nodir/file") + ": no such file or directory");
}

// A key file name that is a symbolic link to an existing file is refused
// like any existing file: the link stays a link and its target keeps its bytes.
TEST_F(KeygenDir, KeyFileNamesThatAreLinksAreLeftAlone) {
  struct Case {
    std::string command, linkName;
    int wrote;  // key files the run creates before it fails
  } cases[] = {
      {"x25519-keygen", "recipient.key", 0},
      {"x25519-keygen", "recipient.pub", 1},
      {"dev-keygen", "sample-dev.key", 0},
      {"dev-keygen", "sample-dev.pub", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.linkName);
    testsupport::ScratchDir scratch;
    const std::string target = scratch.Write("target", "precious");
    const std::string out = scratch / "keys";
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    const std::string link = out + "/" + c.linkName;
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    Outcome r = RunDispatch({c.command, "-out-dir", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tolvin-sovereign: open " + link + ": file exists\n");
    EXPECT_EQ(Read(target), "precious");
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(out)) files += e.is_symlink() ? 0 : 1;
    EXPECT_EQ(files, c.wrote);
  }
}

TEST_F(KeygenDir, WriteFailureLeavesThePartialFile) {
  // A file size limit makes the write stop part way; the error names the
  // path and the partly written file stays.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  common::Error e = common::fs::WriteExcl(Path("partial"), std::string(100, 'k'), 0600);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.Message(), "write " + Path("partial") + ": file too large");
  EXPECT_EQ(Read(Path("partial")), std::string(10, 'k'));
}

}  // namespace
}  // namespace cli
