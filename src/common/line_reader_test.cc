#include "common/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/fs.h"
#include "support/scratch.h"

namespace common {
namespace {

void write(const std::string& path, const std::string& text, std::ios::openmode mode = std::ios::trunc) {
  std::ofstream(path, std::ios::binary | mode) << text;
}

// Lines read before a change may belong to another version of the file than
// the lines after it, so a change between the start and the end of the
// reading is the reading's error, whatever the change was.
TEST(LineReader, AFileThatChangesWhileItIsReadIsAnError) {
  const std::string before = "one\ntwo\nthree\n";
  struct Case {
    const char* name;
    std::function<void(const std::string&)> change;
  };
  const std::vector<Case> cases = {
      {"truncated", [](const std::string& p) { write(p, ""); }},
      {"rewritten in place, same length", [&](const std::string& p) { write(p, "ONE\nTWO\nTHREE\n"); }},
      {"grown", [](const std::string& p) { write(p, "four\n", std::ios::app); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScratchDir dir;
    const std::string path = dir / "SHA256SUMS";
    write(path, before);
    Fd fd = OpenForReading(AT_FDCWD, path.c_str());
    ASSERT_TRUE(fd.Valid());
    LineReader reader(fd.Get(), path, 64);
    std::string_view line;
    ASSERT_TRUE(reader.Next(&line));
    EXPECT_EQ(line, "one");
    // The stamp's times must move even on a file system of coarse times.
    ASSERT_EQ(::usleep(20000), 0);
    c.change(path);
    while (reader.Next(&line)) {
    }
    EXPECT_TRUE(reader.Err().Is(fs::ErrChanged));
    EXPECT_EQ(reader.Err().Message(), path + " changed while it was read");
  }
}

TEST(LineReader, AnUnchangedFileIsReadToItsLastLineWithoutEnd) {
  testsupport::ScratchDir dir;
  const std::string path = dir / "SHA256SUMS";
  write(path, "one\r\ntwo\nlast");
  Fd fd = OpenForReading(AT_FDCWD, path.c_str());
  ASSERT_TRUE(fd.Valid());
  LineReader reader(fd.Get(), path, 64);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(&line)) lines.emplace_back(line);
  EXPECT_FALSE(reader.Err()) << reader.Err().Message();
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "last"}));
}

}  // namespace
}  // namespace common
