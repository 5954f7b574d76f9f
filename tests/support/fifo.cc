/*
 * Runs the read on a worker thread; after five seconds a nonblocking write open releases a read
 * stuck in its open, a failure is recorded, and the read is still awaited.
 */
#include "support/fifo.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "common/fd.h"

namespace testsupport {

void ExpectPrompt(const std::string& fifo, const std::string& what, const std::function<void()>& read) {
  auto done = std::async(std::launch::async, read);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
    common::Fd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    ADD_FAILURE() << what;
  }
  done.get();
}

}  // namespace testsupport
