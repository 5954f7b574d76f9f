// Test-scoped process state: an environment variable set for one scope, and
// the folder of public test data that some tests read.
#pragma once

#include <optional>
#include <string>

namespace testsupport {

// Sets (or, with nullopt, removes) an environment variable for one scope and
// restores its previous state afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The folder of public test data (the build's TOLVIN_TESTDATA_DIR), or
// nullopt when it is absent; tests that need it then skip with
// TestDataSkipMessage(), which names the folder.
std::optional<std::string> TestDataDir();
std::string TestDataSkipMessage();

}  // namespace testsupport
