#include "common/batch_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

}  // namespace
}  // namespace common
