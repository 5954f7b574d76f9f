#include "common/batch_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <liburing.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

// Listings held at once while names come directory by directory, and the
// directories remembered as listed, to tell when they do not. A reader lists
// a directory only while it has read no more than kListingShare entries for
// each name added (or expected, if more), plus kListingAllowance.
constexpr std::size_t kListings = 8;
constexpr std::size_t kRememberedDirs = std::size_t{1} << 16;
// Directories kept open at most, to open their files relative to them.
constexpr std::size_t kMaxOpenDirs = 4096;
constexpr std::size_t kListingShare = 4;
constexpr std::size_t kListingAllowance = std::size_t{1} << 16;

std::uint64_t tag(int slot, Step s) { return static_cast<std::uint64_t>(slot) * kSteps + s; }

// liburing reports a failure as a negative errno value; this sets errno
// too, as a system call does.
int withErrno(int result) {
  if (result < 0) errno = -result;
  return result;
}

}  // namespace

struct BatchReader::Ring {
  // An open directory stream, closed when let go.
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  using DirStream = std::unique_ptr<DIR, CloseDir>;

  // The regular files directly in one directory, as it listed them (a file
  // system that does not tell the types lists none): their names one after
  // the other in one buffer, found through an open-addressed table of their
  // hashes and places. A lookup costs one hash of the name and, mostly, one
  // probe and one comparison.
  class Listing {
   public:
    // Lists `path`, relative to the directory `from`; false when the
    // directory cannot be listed (it then holds no name). `entries` counts
    // every entry read. With `keepOpen`, the directory stays open (Fd), so
    // that its files are opened relative to it without walking its path
    // again; the listing's own buffer is let go all the same.
    bool List(int from, std::string_view path, std::size_t* entries, bool keepOpen) {
      common::Fd fd(RetryInterrupted(
          [&] { return ::openat(from, std::string(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
      if (!fd.Valid()) return false;
      common::Fd listed(keepOpen ? ::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0) : fd.Release());
      DirStream stream(::fdopendir(listed.Get()));
      if (stream == nullptr) return false;
      // The stream owns that descriptor from here on, and closes it.
      listed.Release();
      places_.resize(kFirstPlaces);
      while (const dirent* e = ::readdir(stream.get())) {
        ++*entries;
        if (e->d_type == DT_REG) insert(e->d_name);
      }
      if (keepOpen) dir_ = std::move(fd);
      return true;
    }
    // The directory kept open by List, or -1.
    int Fd() const { return dir_.Get(); }
    // Hands the open directory on, to be closed later.
    common::Fd TakeFd() { return std::move(dir_); }

    bool Has(std::string_view name) const {
      if (places_.empty()) return false;
      const std::uint64_t h = hashOf(name);
      for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
        const Place& p = places_[i];
        if (p.start == 0) return false;
        if (p.tag == static_cast<std::uint32_t>(h >> 32) && named(p, name)) return true;
      }
    }

   private:
    // A name's place: the high half of its hash, and where it starts in
    // `names_` plus one (0 marks a free place).
    struct Place {
      std::uint32_t tag = 0;
      std::uint32_t start = 0;
    };
    static constexpr std::size_t kFirstPlaces = 64;

    static std::uint64_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }
    std::size_t mask() const { return places_.size() - 1; }
    std::string_view nameAt(const Place& p) const { return names_.c_str() + (p.start - 1); }
    // Whether the name at `p` is `name`: its bytes, then the end of the
    // name (no listed name holds a NUL byte).
    bool named(const Place& p, std::string_view name) const {
      const std::size_t at = p.start - 1;
      return names_.size() - at > name.size() && names_.compare(at, name.size(), name) == 0 &&
             names_[at + name.size()] == '\0';
    }

    void insert(std::string_view name) {
      // A directory too large to be told by 32-bit places is left to the
      // ordinary reads beyond that point.
      if (names_.size() + name.size() + 1 >= UINT32_MAX) return;
      // At most half full, so that probes stay short.
      if ((count_ + 1) * 2 > places_.size()) grow();
      place(hashOf(name), static_cast<std::uint32_t>(names_.size() + 1));
      names_.append(name);
      names_.push_back('\0');
      ++count_;
    }

    void place(std::uint64_t h, std::uint32_t start) {
      std::size_t i = h & mask();
      while (places_[i].start != 0) i = (i + 1) & mask();
      places_[i] = Place{static_cast<std::uint32_t>(h >> 32), start};
    }

    void grow() {
      std::vector<Place> old(places_.size() * 2);
      old.swap(places_);
      for (const Place& p : old) {
        if (p.start != 0) place(hashOf(nameAt(p)), p.start);
      }
    }

    common::Fd dir_;
    std::string names_;
    std::vector<Place> places_;
    std::size_t count_ = 0;
  };

  // Finds a listing by a view of its directory's path.
  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
  };

  struct io_uring uring {};
  // The listings held, by the directory's path relative to the reader's
  // ("." for its own), the entries they hold, and the one of the last name
  // added. A manifest mostly names the files of one directory together, as
  // a listing or a sort gives them: then a few listings serve every name,
  // and are let go together to make room. Once a directory is to be listed
  // a second time, or the few listings served few names for their entries,
  // the names jump between directories: from then on every listing is held
  // while they hold no more than `heldEntries`, and past that they are all
  // let go, and listed again as their names come.
  std::unordered_map<std::string, Listing, PathHash, std::equal_to<>> listings;
  std::size_t held = 0;
  std::size_t heldEntries = 0;
  const Listing* last = nullptr;
  std::string lastDir;
  std::unordered_set<std::uint64_t> listedDirs;  // hashes of their paths
  std::size_t namesAtClear = 0;                   // names added when the listings were let go
  bool jumping = false;
  // Entries read from directories and names added (or expected), over the
  // reader's life: a directory is listed only while the first stays within
  // a fixed multiple of the second, so that names that jump between more
  // directories than are held, or one name in each of many large
  // directories, cost no more than reading them one by one.
  std::size_t entriesListed = 0;
  std::size_t namesAdded = 0;
  std::size_t namesExpected = 0;
  // Slot i reads into data[i * kSlotBytes ...], its end probe into probe[i].
  std::unique_ptr<char[]> data{new char[std::size_t{kSlots} * kSlotBytes]};
  char probe[kSlots] = {};
  // Directories kept open by the listings (`openDirs`, at most
  // `maxOpenDirs`); those whose listings were let go while files of the
  // batch may still be opened relative to them are closed after the batch.
  std::size_t openDirs = 0;
  std::size_t maxOpenDirs = 0;
  std::vector<common::Fd> retired;
  // Slot i opens names[i] relative to the directory dirs[i].
  std::string names[kSlots];
  int dirs[kSlots] = {};
  int results[kSlots][kSteps] = {};
  int dirfd = -1;
  int queued = 0;
  bool live = false;

  ~Ring() {
    if (live) io_uring_queue_exit(&uring);
  }
};

BatchReader::BatchReader(int dirfd, std::size_t expectedNames, std::size_t heldEntries) {
  auto r = std::make_unique<Ring>();
  r->dirfd = dirfd;
  r->namesExpected = expectedNames;
  // Directories are kept open up to a quarter of the descriptors the process
  // may open, so that the caller's own never run short; past that their
  // files are opened by their paths.
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    r->maxOpenDirs = std::min<std::size_t>(kMaxOpenDirs, static_cast<std::size_t>(files.rlim_cur) / 4);
  }
  r->heldEntries = heldEntries;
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
  Ring& r = *ring_;
  ++r.namesAdded;
  const std::size_t slash = name.rfind('/');
  const std::string_view dir = slash == std::string::npos ? "." : std::string_view(name).substr(0, slash);
  const std::string_view base = slash == std::string::npos ? name : std::string_view(name).substr(slash + 1);
  if (r.last == nullptr || r.lastDir != dir) {
    auto listed = r.listings.find(dir);
    if (listed == r.listings.end()) {
      if (r.entriesListed > kListingShare * std::max(r.namesAdded, r.namesExpected) + kListingAllowance) return -1;
      if (!r.jumping && r.listedDirs.size() < kRememberedDirs) {
        r.jumping = !r.listedDirs.insert(Ring::PathHash{}(dir)).second;
      }
      // Listings full that served few names for the entries they hold show
      // names that jump as well, before any directory comes back.
      if (!r.jumping && r.listings.size() >= kListings) {
        r.jumping = (r.namesAdded - r.namesAtClear) * kListingShare < r.held;
      }
      if (r.jumping ? r.held >= r.heldEntries : r.listings.size() >= kListings) {
        for (auto& [path, listing] : r.listings) {
          if (listing.Fd() >= 0) r.retired.push_back(listing.TakeFd());
        }
        r.listings.clear();
        r.held = 0;
        r.openDirs = 0;
        r.namesAtClear = r.namesAdded;
      }
      listed = r.listings.try_emplace(std::string(dir)).first;
      const std::size_t before = r.entriesListed;
      // A directory that cannot be listed has no file read here.
      const bool keepOpen = r.openDirs < r.maxOpenDirs;
      listed->second.List(r.dirfd, dir, &r.entriesListed, keepOpen);
      if (listed->second.Fd() >= 0) ++r.openDirs;
      r.held += r.entriesListed - before;
    }
    r.last = &listed->second;
    r.lastDir.assign(dir);
  }
  if (!r.last->Has(base)) return -1;
  int slot = r.queued++;
  if (r.last->Fd() >= 0) {
    r.names[slot] = base;
    r.dirs[slot] = r.last->Fd();
  } else {
    r.names[slot] = name;
    r.dirs[slot] = r.dirfd;
  }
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
    io_uring_prep_openat_direct(sqe, r.dirs[slot], r.names[slot].c_str(), O_RDONLY | O_NONBLOCK, 0,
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
  if (static_cast<unsigned>(submitted) != want) {
    ring_.reset();
    return;
  }
  // Every open of the batch is done.
  r.retired.clear();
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
  if (ring_ == nullptr) return;
  ring_->queued = 0;
  ring_->retired.clear();
}

}  // namespace common
