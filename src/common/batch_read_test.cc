#include "common/batch_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fd.h"
#include "support/scratch.h"

namespace common {
namespace {

TEST(BatchReader, ReadsWholeRegularFilesOnly) {
  testsupport::ScratchDir dir;
  const std::string& d = dir.path();
  dir.Write("small", "small content");
  dir.Write("empty", "");
  dir.Write("long", std::string(BatchReader::kSlotBytes + 1, 'l'));
  dir.Write("gone", "removed after listing");
  dir.Write("sub/inner", "inner");
  ASSERT_EQ(::mkfifo((d + "/fifo").c_str(), 0600), 0);
  // The directory opened as verify-bundle opens a bundle.
  Fd dirfd = OpenDirectory(d.c_str());
  ASSERT_GE(dirfd.Get(), 0);

  BatchReader r(dirfd.Get());
  if (!r.Available()) GTEST_SKIP() << "the kernel offers no io_uring here; verify-bundle reads files one by one";
  ::unlink((d + "/gone").c_str());
  // Names that are not regular files as their directories list them are refused.
  for (const std::string name : {"fifo", "sub", "missing", ".", "nodir/inner", "small/inner", "sub/missing"}) {
    EXPECT_EQ(r.Add(name), -1) << name;
  }
  int small = r.Add("small"), inner = r.Add("sub/inner"), empty = r.Add("empty"), longer = r.Add("long"),
      gone = r.Add("gone");
  ASSERT_EQ(small, 0);
  ASSERT_EQ(inner, 1);
  r.Run();
  ASSERT_TRUE(r.Content(small).has_value());
  EXPECT_EQ(*r.Content(small), "small content");
  ASSERT_TRUE(r.Content(inner).has_value());
  EXPECT_EQ(*r.Content(inner), "inner");
  for (int slot : {empty, longer, gone}) EXPECT_FALSE(r.Content(slot).has_value()) << slot;
  EXPECT_FALSE(r.Content(BatchReader::kSlots).has_value());

  // A cleared reader takes a full batch again, and the slots are free.
  r.Clear();
  for (int i = 0; i < BatchReader::kSlots; ++i) ASSERT_EQ(r.Add("small"), i);
  EXPECT_TRUE(r.Full());
  EXPECT_EQ(r.Add("small"), -1);
  r.Run();
  for (int i = 0; i < BatchReader::kSlots; ++i) {
    ASSERT_TRUE(r.Content(i).has_value()) << i;
    EXPECT_EQ(*r.Content(i), "small content");
  }
}

// Names that jump between more directories than the reader holds listings
// of (a small bound stands in for the real one), each directory larger than
// a listing's first table, with a FIFO and a subdirectory beside the files:
// every file is still found and read, also when its directory's listing gave
// way to others while the file waited in the batch, and only the files are;
// and all alike under the real bound, which holds every listing, and with
// the names given directory by directory.
TEST(BatchReader, ReadsFilesOfNamesSpreadOverManyDirectories) {
  testsupport::ScratchDir dir;
  constexpr int kDirs = 12, kFiles = 90;
  auto content = [](int d, int f) { return "file " + std::to_string(f) + " of directory " + std::to_string(d); };
  for (int d = 0; d < kDirs; ++d) {
    const std::string sub = "d" + std::to_string(d);
    for (int f = 0; f < kFiles; ++f) dir.Write(sub + "/f" + std::to_string(f), content(d, f));
    ASSERT_EQ(::mkfifo((dir / sub + "/fifo").c_str(), 0600), 0);
    dir.Write(sub + "/inner/x", "x");
  }
  Fd dirfd = OpenDirectory(dir.path().c_str());
  ASSERT_GE(dirfd.Get(), 0);
  // Round after round, one name of each directory in turn: under the small
  // bound each directory is therefore listed again for every round (fewer
  // rounds than files, so that the listings stay within what a reader lists
  // for its names). Or the same names directory by directory, where a few
  // listings serve.
  for (std::size_t held : {std::size_t{300}, BatchReader::kHeldEntries}) {
    for (bool byDirectory : {false, true}) {
      SCOPED_TRACE(std::to_string(held) + (byDirectory ? " by directory" : " jumping"));
      BatchReader r(dirfd.Get(), 0, held);
      if (!r.Available()) GTEST_SKIP() << "the kernel offers no io_uring here; verify-bundle reads files one by one";
      std::vector<std::pair<int, int>> queued;
      auto runBatch = [&] {
        r.Run();
        for (std::size_t slot = 0; slot < queued.size(); ++slot) {
          auto [d, f] = queued[slot];
          std::optional<std::string_view> got = r.Content(static_cast<int>(slot));
          ASSERT_TRUE(got.has_value()) << "d" << d << "/f" << f;
          EXPECT_EQ(*got, content(d, f));
        }
        r.Clear();
        queued.clear();
      };
      for (int k = 0; k < kDirs * kFiles / 2; ++k) {
        const int d = byDirectory ? k / (kFiles / 2) : k % kDirs;
        const int f = byDirectory ? k % (kFiles / 2) : k / kDirs;
        const std::string sub = "d" + std::to_string(d);
        if (f % 30 == 7) {
          for (const std::string& other : {sub + "/fifo", sub + "/inner", sub + "/missing", sub + "/inner/x/y"}) {
            EXPECT_EQ(r.Add(other), -1) << other;
          }
        }
        ASSERT_EQ(r.Add(sub + "/f" + std::to_string(f)), static_cast<int>(queued.size()));
        queued.emplace_back(d, f);
        if (r.Full()) runBatch();
      }
      runBatch();
    }
  }
}

}  // namespace
}  // namespace common
