// Reads many small files of one directory with few system calls: the opens,
// reads and closes of a whole batch go to the kernel in one io_uring
// submission. On this kind of machine a system call costs about a
// microsecond, several times the work of hashing a small file, so a bundle
// of many small files is checked several times faster this way.
//
// Only the happy path is taken here: a file that cannot be read in full in
// one go (missing, unreadable, empty, long, or not known to be a regular
// file) is left to the caller, who reads it the ordinary way and reports
// whatever is wrong with it in the ordinary words.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace common {

class BatchReader {
 public:
  // Files per batch, and the longest file read here.
  static constexpr int kSlots = 64;
  static constexpr std::size_t kSlotBytes = std::size_t{32} << 10;
  // The entries of the directory listings held at once (see Add).
  static constexpr std::size_t kHeldEntries = std::size_t{1} << 21;

  // Reads files of the directory `dirfd` (which must stay open) and of the
  // directories below it. `expectedNames` is how many names the caller
  // expects to add at most (0 when it cannot tell), so that directories may
  // be listed before the names that use them come (see Add); listings of at
  // most `heldEntries` entries are held (beyond that, the last one listed)
  // when names jump between directories. When the kernel offers no io_uring
  // (too old, or refused by a sandbox), Available() is false and nothing is
  // read.
  explicit BatchReader(int dirfd, std::size_t expectedNames = 0, std::size_t heldEntries = kHeldEntries);
  ~BatchReader();
  BatchReader(const BatchReader&) = delete;
  BatchReader& operator=(const BatchReader&) = delete;

  bool Available() const;
  bool Full() const;
  // Queues `name`, a cleaned path relative to the directory, and returns
  // its slot; -1 when the batch is full or `name` is not a regular file as
  // its directory listed it. The listings of the last few directories named
  // are kept; once names come back to a directory whose listing gave way,
  // the listings of all directories named are kept, so that names may jump
  // between directories in any order, until they hold more entries than the
  // bound; then they all give way. A directory is listed (again) only while
  // the entries listed stay within a few per name added or expected, and its
  // names are refused otherwise.
  int Add(const std::string& name);
  // Opens, reads and closes every queued file.
  void Run();
  // The whole content of the file in `slot` after Run(), or nothing when it
  // was not read in full (see above). Valid until Clear().
  std::optional<std::string_view> Content(int slot) const;
  // Empties the batch.
  void Clear();

 private:
  struct Ring;
  std::unique_ptr<Ring> ring_;
};

}  // namespace common
