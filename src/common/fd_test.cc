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
