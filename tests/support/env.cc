/*
 * Implements ScopedEnv, which saves a variable's prior value and later restores or removes it, and
 * the lookup of the test data folder.
 */
#include "support/env.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

namespace testsupport {
namespace {

void setEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // The old value is copied before setEnv changes the variable; an unset variable leaves old_
  // empty, so the destructor removes it.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  setEnv(name_, value);
}

ScopedEnv::~ScopedEnv() { setEnv(name_, old_); }

std::optional<std::string> TestDataDir() {
  std::error_code ec;
  if (!std::filesystem::is_directory(TOLVIN_TESTDATA_DIR, ec)) return std::nullopt;
  return std::string(TOLVIN_TESTDATA_DIR);
}

std::string TestDataSkipMessage() {
  return std::string("public test data not found: ") + TOLVIN_TESTDATA_DIR + " (CMake setting TOLVIN_TESTDATA_DIR)";
}

}  // namespace testsupport
