// A watchdog for reads of a FIFO that no process writes to.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// Runs `read` on another thread and waits a few seconds for it. A read that
// hangs in its open of `fifo` is released by opening the FIFO for writing,
// and the test fails with `what`, so that a regression fails the test
// instead of hanging it.
void ExpectPrompt(const std::string& fifo, const std::string& what, const std::function<void()>& read);

}  // namespace testsupport
