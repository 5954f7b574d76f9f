// Scaffolding of the seal and open tests: a recipient key pair made by
// x25519-keygen in a fresh directory, with helpers that write files beside
// it and seal a message to it.
#pragma once

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/fs.h"
#include "support/dispatch.h"
#include "support/scratch.h"

namespace cli::sealtest {

class SealOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    dir_ = scratch_.path();
    testsupport::Outcome r = testsupport::RunDispatch({"x25519-keygen", "-out-dir", dir_});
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
    testsupport::Outcome r = testsupport::RunDispatch({"seal", "-pub", pubFile_, "-aad", aad}, message);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  testsupport::ScratchDir scratch_;
  std::string dir_, keyFile_, pubFile_, keyText_, pubText_;
};

}  // namespace cli::sealtest
