#include "common/batch_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <liburing.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/fd.h"

namespace common {

namespace {

// The steps of one file, in the order they are linked in the ring: open
// into the file's slot, read up to the slot's size, read once more to see
// the end of the file, close. Each step's result is kept by its kind.
enum Step : std::uint64_t { kOpen, kRead, kProbe, kClose, kSteps };

std::uint64_t tag(int slot, Step s) { return static_cast<std::uint64_t>(slot) * kSteps + s; }

// liburing reports a failure as a negative errno value; this sets errno
// too, as a system call does.
int withErrno(int result) {
  if (result < 0) errno = -result;
  return result;
}

// Names of the regular files directly in the directory `path` (relative
// to `dirfd`), as it lists them. A file system that does not tell the type
// lists none.
bool listRegularFiles(int dirfd, const std::string& path, std::unordered_set<std::string>* names) {
  Fd fd(RetryInterrupted([&] { return ::openat(dirfd, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!fd.Valid()) return false;
  DIR* d = ::fdopendir(fd.Get());
  if (d == nullptr) return false;
  // The listing owns the descriptor from here on, and closes it.
  fd.Release();
  while (const dirent* e = ::readdir(d)) {
    if (e->d_type == DT_REG) names->emplace(e->d_name);
  }
  ::closedir(d);
  return true;
}

}  // namespace

struct BatchReader::Ring {
  struct io_uring uring {};
  // The regular files of each directory (by its path relative to the
  // reader's; "." for its own), listed when a name in it is first added.
  std::unordered_map<std::string, std::unordered_set<std::string>> regular;
  // Slot i reads into data[i * kSlotBytes ...], its end probe into probe[i].
  std::unique_ptr<char[]> data{new char[std::size_t{kSlots} * kSlotBytes]};
  char probe[kSlots] = {};
  std::string names[kSlots];
  int results[kSlots][kSteps] = {};
  int dirfd = -1;
  int queued = 0;
  bool live = false;

  ~Ring() {
    if (live) io_uring_queue_exit(&uring);
  }
};

BatchReader::BatchReader(int dirfd) {
  auto r = std::make_unique<Ring>();
  r->dirfd = dirfd;
  struct io_uring_params params {};
  if (io_uring_queue_init_params(kSlots * kSteps, &r->uring, &params) != 0) return;
  r->live = true;
  // Both reads continue at the file position, which older kernels lack.
  if ((params.features & IORING_FEAT_RW_CUR_POS) == 0 || io_uring_register_files_sparse(&r->uring, kSlots) != 0) {
    return;
  }
  ring_ = std::move(r);
}

BatchReader::~BatchReader() = default;

bool BatchReader::Available() const { return ring_ != nullptr; }

bool BatchReader::Full() const { return ring_ == nullptr || ring_->queued == kSlots; }

int BatchReader::Add(const std::string& name) {
  if (Full()) return -1;
  const std::size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash);
  auto listed = ring_->regular.find(dir);
  if (listed == ring_->regular.end()) {
    listed = ring_->regular.emplace(dir, std::unordered_set<std::string>()).first;
    // A directory that cannot be listed has no file read here.
    listRegularFiles(ring_->dirfd, dir, &listed->second);
  }
  if (listed->second.count(slash == std::string::npos ? name : name.substr(slash + 1)) == 0) return -1;
  int slot = ring_->queued++;
  ring_->names[slot] = name;
  return slot;
}

void BatchReader::Run() {
  if (ring_ == nullptr || ring_->queued == 0) return;
  Ring& r = *ring_;
  for (int slot = 0; slot < r.queued; ++slot) {
    for (int& res : r.results[slot]) res = -ECANCELED;
    // Hard links keep the chain going when a step fails, so the slot is
    // always closed again; a failed open makes the later steps fail too.
    io_uring_sqe* sqe = io_uring_get_sqe(&r.uring);
    io_uring_prep_openat_direct(sqe, r.dirfd, r.names[slot].c_str(), O_RDONLY | O_NONBLOCK, 0,
                                static_cast<unsigned>(slot));
    io_uring_sqe_set_data64(sqe, tag(slot, kOpen));
    sqe->flags |= IOSQE_IO_HARDLINK;

    sqe = io_uring_get_sqe(&r.uring);
    io_uring_prep_read(sqe, slot, r.data.get() + slot * kSlotBytes, kSlotBytes, static_cast<std::uint64_t>(-1));
    io_uring_sqe_set_data64(sqe, tag(slot, kRead));
    sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;

    sqe = io_uring_get_sqe(&r.uring);
    io_uring_prep_read(sqe, slot, &r.probe[slot], 1, static_cast<std::uint64_t>(-1));
    io_uring_sqe_set_data64(sqe, tag(slot, kProbe));
    sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;

    sqe = io_uring_get_sqe(&r.uring);
    io_uring_prep_close_direct(sqe, static_cast<unsigned>(slot));
    io_uring_sqe_set_data64(sqe, tag(slot, kClose));
  }
  const unsigned want = static_cast<unsigned>(r.queued) * kSteps;
  const int submitted = RetryInterrupted([&] { return withErrno(io_uring_submit(&r.uring)); });
  if (submitted < 0) {
    // Nothing reached the kernel; every file is left to the caller.
    ring_.reset();
    return;
  }
  unsigned seen = 0;
  while (seen < static_cast<unsigned>(submitted)) {
    io_uring_cqe* cqe = nullptr;
    if (RetryInterrupted([&] { return withErrno(io_uring_wait_cqe(&r.uring, &cqe)); }) < 0) {
      // The ring no longer answers: its slots may still hold files, so it is
      // given up (closing it closes them) and the rest read one by one.
      ring_.reset();
      return;
    }
    std::uint64_t t = io_uring_cqe_get_data64(cqe);
    if (t < want) r.results[t / kSteps][t % kSteps] = cqe->res;
    io_uring_cqe_seen(&r.uring, cqe);
    ++seen;
  }
  if (static_cast<unsigned>(submitted) != want) ring_.reset();
}

std::optional<std::string_view> BatchReader::Content(int slot) const {
  if (ring_ == nullptr || slot < 0 || slot >= ring_->queued) return std::nullopt;
  const int(&res)[kSteps] = ring_->results[slot];
  // An empty read is left to the caller too: a FIFO without a writer and
  // a device such as /dev/null read as empty, and only a look at the opened
  // file tells them from an empty regular file.
  if (res[kOpen] < 0 || res[kRead] <= 0 || res[kProbe] != 0) return std::nullopt;
  return std::string_view(ring_->data.get() + slot * kSlotBytes, static_cast<std::size_t>(res[kRead]));
}

void BatchReader::Clear() {
  if (ring_ != nullptr) ring_->queued = 0;
}

}  // namespace common
