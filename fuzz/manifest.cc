// The checksum manifest of verify-bundle, read from a scratch bundle
// directory that holds two small files. Every output line is a FAIL line or
// the summary, and the summary counts the FAIL lines.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cmd/manifest.h"
#include "common/format.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  FUZZ_CHECK(out.good());
}

void removeBundle();

const std::string& bundle() {
  static const std::string dir = [] {
    std::string pattern = (fs::temp_directory_path() / "tolvin-fuzz-bundle-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    fs::create_directory(fs::path(pattern) / "sub");
    write(fs::path(pattern) / "a.txt", "a\n");
    write(fs::path(pattern) / "sub" / "b.bin", std::string_view("\0\1\2", 3));
    return pattern;
  }();
  static const bool registered = std::atexit(removeBundle) == 0;
  FUZZ_CHECK(registered);
  return dir;
}

void removeBundle() {
  std::error_code ec;
  fs::remove_all(bundle(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = bundle();
  write(fs::path(dir) / cli::kManifestName, fuzz::AsText(data, size));

  std::ostringstream out;
  common::Result<int> failed = cli::checkManifest(dir, out);
  if (!failed.ok()) {
    // Only an overlong line stops the reading of a file that opened.
    FUZZ_CHECK(failed.err.Message().find("is longer than") != std::string::npos);
    return 0;
  }
  std::istringstream lines(out.str());
  std::string line;
  int fails = 0;
  bool summary = false;
  while (std::getline(lines, line)) {
    FUZZ_CHECK(!summary);
    if (line.rfind("FAIL  ", 0) == 0) {
      ++fails;
    } else {
      FUZZ_CHECK(line.rfind("checksums: ", 0) == 0);
      summary = true;
    }
  }
  FUZZ_CHECK(summary);
  FUZZ_CHECK(fails == failed.value);
  FUZZ_CHECK(out.str().find(common::Sprintf("%d failed\n", failed.value)) != std::string::npos);
  return 0;
}
