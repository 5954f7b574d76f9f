#include "common/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "common/fs.h"
#include "common/secret.h"
#include "support/fifo.h"
#include "support/scratch.h"

namespace common {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBlocked = "reading a FIFO without a writer blocked";

TEST(OpenForReading, AFifoWithoutWriterReadsAsEmptyAtOnce) {
  testsupport::ScratchDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  testsupport::ExpectPrompt(fifo, kBlocked, [&] {
    Result<std::string> got = fs::ReadFile(fifo, fs::kMaxDocumentFile);
    ASSERT_TRUE(got.ok()) << got.err.Message();
    EXPECT_EQ(got.value, "");
  });
  testsupport::ExpectPrompt(fifo, kBlocked, [&] {
    SecretText secret;
    ASSERT_FALSE(fs::ReadFile(fifo, &secret, 1024));
    EXPECT_EQ(secret.view(), "");
  });
}

// A writer that sends its content in two parts with a pause between them:
// the reader must wait for the second part (the file is read in blocking
// mode once open) and stop at the writer's close.
TEST(OpenForReading, AFifoWithAWriterDeliversAllItsContent) {
  testsupport::ScratchDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open for reading so that the writer's open succeeds before the
  // read under test begins; it reads nothing itself.
  Fd keep(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(keep.Valid());
  Fd writer(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(writer.Valid());
  std::thread write([&] {
    ASSERT_EQ(::write(writer.Get(), "{\"first\":", 9), 9);
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(::write(writer.Get(), "\"second\"}", 9), 9);
    writer.Close();
  });
  testsupport::ExpectPrompt(fifo, kBlocked, [&] {
    Result<std::string> got = fs::ReadFile(fifo, fs::kMaxDocumentFile);
    ASSERT_TRUE(got.ok()) << got.err.Message();
    EXPECT_EQ(got.value, "{\"first\":\"second\"}");
  });
  write.join();
}

TEST(OpenForReading, ReportsWhyAFileCannotBeOpened) {
  testsupport::ScratchDir dir;
  errno = 0;
  Fd missing = OpenForReading(AT_FDCWD, (dir / "missing").c_str());
  EXPECT_FALSE(missing.Valid());
  EXPECT_EQ(errno, ENOENT);
  Result<std::string> got = fs::ReadFile(dir / "missing");
  EXPECT_EQ(got.err.Message(), "open " + (dir / "missing") + ": no such file or directory");
}

// A file read a block at a time meets ReadFile's limit and messages: a
// regular file within the limit is read again from its start, and one that
// is endless is refused one byte past the limit.
TEST(FileReader, ReadsInBlocksAsReadFileReads) {
  testsupport::ScratchDir dir;
  const std::string text = dir.Write("small.yaml", "a: 1\nb: 22\n");
  Result<fs::FileReader> file = fs::FileReader::Open(text, 12);
  ASSERT_TRUE(file.ok());
  EXPECT_TRUE(file.value.KnownLength());
  EXPECT_EQ(file.value.Length(), 11u);
  std::string got;
  char room[3];
  for (Result<std::size_t> n = file.value.Read(room); n.value > 0; n = file.value.Read(room)) {
    ASSERT_TRUE(n.ok()) << n.err.Message();
    got.append(room, n.value);
  }
  EXPECT_EQ(got, "a: 1\nb: 22\n");
  ASSERT_FALSE(file.value.Rewind());
  Result<std::string> whole = file.value.ReadAll();
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole.value, got);

  Result<fs::FileReader> over = fs::FileReader::Open(text, 10);
  ASSERT_TRUE(over.ok());
  EXPECT_FALSE(over.value.KnownLength());
  Result<std::string> refused = over.value.ReadAll();
  EXPECT_EQ(refused.err.Message(), "read " + text + ": larger than the 10 bytes limit");
  EXPECT_TRUE(refused.err.Is(fs::ErrTooLarge));

  Result<fs::FileReader> endless = fs::FileReader::Open("/dev/zero", 10);
  ASSERT_TRUE(endless.ok());
  EXPECT_FALSE(endless.value.KnownLength());
  std::size_t total = 0;
  Result<std::size_t> n;
  while ((n = endless.value.Read(room)).ok()) total += n.value;
  EXPECT_EQ(total, 9u);  // the last read of 2 bytes passed the limit
  EXPECT_EQ(n.err.Message(), "read /dev/zero: larger than the 10 bytes limit");

  Result<fs::FileReader> folder = fs::FileReader::Open(dir.path());
  ASSERT_TRUE(folder.ok());
  EXPECT_FALSE(folder.value.KnownLength());
  EXPECT_EQ(folder.value.Read(room).err.Message(), "read " + dir.path() + ": is a directory");
  EXPECT_EQ(fs::FileReader::Open(dir / "missing").err.Message(),
            "open " + (dir / "missing") + ": no such file or directory");
}

// An input taken as it comes: the open waits for a FIFO's writer, and Fill
// gathers the writer's short writes until the room is full, giving fewer
// bytes only at the end.
TEST(FileReader, FillsFromAFifoAsItsLateWriterWrites) {
  testsupport::ScratchDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opens once the FIFO has a reader (without waiting, so that a reader
  // that never opens fails the test instead of hanging it), then writes in
  // short pieces.
  std::thread writer([&fifo] {
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 10000; ++tries) {
      fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(fd, 0) << "no reader opened the FIFO";
    for (std::string_view piece : {"abc", "def", "ghij"}) {
      ASSERT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      std::this_thread::sleep_for(1ms);
    }
    ::close(fd);
  });
  Result<fs::FileReader> file = fs::FileReader::OpenWaitingForWriter(fifo);
  std::string got[3];
  for (std::string& g : got) {
    char room[6];
    Result<std::size_t> n = file.ok() ? file.value.Fill(room) : Result<std::size_t>(file.err);
    g = n.ok() ? std::string(room, n.value) : n.err.Message();
  }
  writer.join();
  EXPECT_EQ(got[0], "abcdef");
  EXPECT_EQ(got[1], "ghij");
  EXPECT_EQ(got[2], "");
  EXPECT_EQ(fs::FileReader::OpenWaitingForWriter(dir / "missing").err.Message(),
            "open " + (dir / "missing") + ": no such file or directory");
}

TEST(Fd, ClosesOnceWhoeverOwnsIt) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  Fd writeEnd(fds[1]);
  {
    Fd readEnd(fds[0]);
    Fd moved = std::move(readEnd);
    EXPECT_FALSE(readEnd.Valid());
    EXPECT_EQ(moved.Get(), fds[0]);
  }
  // The read end is closed: writing finds no reader.
  std::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(::write(writeEnd.Get(), "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  EXPECT_EQ(writeEnd.Close(), 0);
  EXPECT_EQ(writeEnd.Close(), 0);  // nothing held any more
}

}  // namespace
}  // namespace common
