// File-system helpers with messages in the form "op path: reason".
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/error.h"
#include "common/fd.h"
#include "common/secret.h"

namespace common::fs {

// "op path: reason", the reason being the lower-case system description of errnum.
Error FileError(std::string_view op, std::string_view path, int errnum);

// No limit on the size of a file that is read whole.
inline constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
// The largest policy, agent or tier file read: a Kubernetes object is at most
// a few MiB, so anything beyond this is not one.
inline constexpr std::size_t kMaxDocumentFile = std::size_t{64} << 20;

// Opens `path` for reading as ReadFile does: a FIFO that no process writes
// to reads as empty, at once (see OpenForReading). A failure reads "open
// PATH: reason".
Result<Fd> OpenFile(const std::string& path);

// Reads a whole file straight into the returned buffer. A FIFO that no
// process writes to reads as empty, at once (see OpenForReading). A file of more than
// `limit` bytes is refused with "read PATH: larger than the LIMIT limit"
// (LimitText); reading stops there, so an endless file or pipe is refused
// in bounded time and memory. A regular file that changes while it is read
// is read once more (see ReadOneVersion).
Result<std::string> ReadFile(const std::string& path, std::size_t limit = kNoLimit);

// Wrapped by the error "PATH changed while it was read": what was read of a
// regular file may join the start of one version to the rest of another.
extern const Error ErrChanged;
// The error of a reading of `path` that found the file changed.
Error ChangedError(const std::string& path);

// A file opened for reading as ReadFile opens it, read whole or a block at
// a time, with ReadFile's limit and messages. A regular file is stamped when
// opened and again when a read finds its end: if the stamps differ, that
// read fails with ErrChanged instead of giving the end, so that whatever was
// read from the opening to the end (across a Rewind too) is known to be one
// version of the file once the end is reached.
class FileReader {
 public:
  FileReader() = default;
  // Opens `path`; a failure reads "open PATH: reason".
  static Result<FileReader> Open(const std::string& path, std::size_t limit = kNoLimit);
  // Opens `path` for an input taken as it comes, from a writer that may
  // start after the reader (a message to seal): a FIFO waits for a process
  // to open it for writing (see OpenWaitingForWriter), and nothing is
  // stamped, as for any stream. No limit; failures read as Open's.
  static Result<FileReader> OpenWaitingForWriter(const std::string& path);
  // Whether the file is a regular file whose length, known before reading,
  // is above zero and within the limit: one that Rewind reads again.
  bool KnownLength() const;
  // The length of a regular file as it stood when opened; 0 when not known.
  std::size_t Length() const { return length_; }
  // Fills the start of `room` (never empty) and returns the count, 0 at the
  // end of the file; fails with ReadFile's messages, once more than `limit`
  // bytes were read, too.
  Result<std::size_t> Read(std::span<char> room);
  // Fills `room` as far as the file goes: fewer bytes only at its end.
  // Fails as Read does.
  Result<std::size_t> Fill(std::span<char> room);
  // Goes back to the start of a file of KnownLength.
  Error Rewind();
  // The rest of the file, as ReadFile gives a whole file.
  Result<std::string> ReadAll();

 private:
  Fd fd_;
  std::optional<FileStamp> stamp_;  // of a regular file, when opened
  std::string path_;
  std::size_t limit_ = kNoLimit;
  std::size_t length_ = 0;  // of a regular file; 0 when not known
  std::size_t total_ = 0;   // read so far
};

// Opens `path` and hands it to `read`, which reads it to its end through
// the FileReader and returns a Result or an Error. When the file changed
// while it was read (ErrChanged), it is opened and read once more; a second
// change is the result, so nothing ever rests on a mix of two versions.
template <class Read>
auto ReadOneVersion(const std::string& path, std::size_t limit, Read read) {
  using Out = decltype(read(std::declval<FileReader&>()));
  for (int tries = 2;; --tries) {
    Result<FileReader> file = FileReader::Open(path, limit);
    if (!file.ok()) return Out(file.err);
    Out result = read(file.value);
    const Error* err;
    if constexpr (std::is_same_v<Out, Error>) {
      err = &result;
    } else {
      err = &result.err;
    }
    if (tries == 1 || !err->Is(ErrChanged)) return result;
  }
}

// For tests: when set, called after every read of a FileReader that gave
// bytes, with the file's path and the count of bytes read before that read
// since the opening (or Rewind), so that a test can change the file between
// two blocks. Nothing else sets it.
using BetweenReads = std::function<void(const std::string& path, std::size_t before)>;
void SetBetweenReadsForTest(BetweenReads hook);

// Reads a whole file that holds a secret into `out`, whose buffers are
// wiped; the same limit applies.
Error ReadFile(const std::string& path, SecretText* out, std::size_t limit = kNoLimit);
// Wrapped by the error of a file refused for its size, so that callers can
// tell it from a file that cannot be read at all.
extern const Error ErrTooLarge;
// A byte count as people read a limit: "64 MiB", "64 KiB" or "N bytes".
std::string LimitText(std::size_t bytes);
// Reads `in` to its end but never more than `limit` bytes; what follows the
// limit stays unread. A read failure names `name`.
Result<std::string> ReadStream(std::istream& in, std::size_t limit, std::string_view name);
// Fills `room` from `in` as far as the stream goes: fewer bytes only at its
// end. A read failure names `name`, as ReadStream's does.
Result<std::size_t> FillFromStream(std::istream& in, std::span<char> room, std::string_view name);
// Writes `data` to `out` and flushes it; a failure names standard output.
Error WriteOutput(std::ostream& out, std::string_view data);

// Lexical path cleaning: repeated separators become one, "." elements go, an
// element followed by ".." goes with it, leading ".." elements of a relative
// path stay, ".." at the root goes, a trailing separator goes; "" becomes ".".
std::string Clean(std::string_view path);
// Joins the non-empty elements with "/" and cleans the result ("" when all are empty).
std::string Join(std::string_view a, std::string_view b);
bool IsAbs(std::string_view path);
// The path made absolute against the working directory, cleaned.
Result<std::string> Abs(const std::string& path);
// The lexical path of `target` relative to `base`; both absolute or both relative.
Result<std::string> Rel(const std::string& base, const std::string& target);

// Creates `path` exclusively (nothing, not even a link, may exist there) with
// permission bits `perm` and writes `data`: a file written this way never
// replaces another. A write failure leaves the partly written file in place
// and is returned; otherwise the result of the close.
Error WriteExcl(const std::string& path, std::string_view data, unsigned perm);

// Creates `path` and its missing parents with mode `perm`; an existing
// directory is accepted unchanged.
Error MakeDirectories(const std::string& path, unsigned perm);

// Whether the file system returns metadata for the path (any kind of entry).
bool Exists(const std::string& path);

}  // namespace common::fs
