// A scratch directory for one test: created fresh under the system's
// temporary directory ($TMPDIR, else /tmp) with a name unique to the
// process and the test, and removed with everything in it when it goes out
// of scope, whichever way the test ends.
#pragma once

#include <string>

namespace testsupport {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes `content` to `name` (parent directories made as needed); returns
  // its path.
  std::string Write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

}  // namespace testsupport
