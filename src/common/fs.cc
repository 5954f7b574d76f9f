/*
 * Provides the file-system helpers: "op path: reason" errors, reading of files and streams bounded
 * by a byte limit, lexical path handling, exclusive writes and directory creation. FileReader
 * opens and stamps a file and counts every read against its limit; readWhole drives reads into a
 * sink's Room and Commit, and ReadAll picks a string sized from the known length or a
 * realloc-grown buffer. ReadFile runs through ReadOneVersion, so a file that changed while it was
 * read is read once more. A process-wide hook, set only by SetBetweenReadsForTest, runs after each
 * read that gives bytes.
 */
#include "common/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <utility>
#include <vector>

#include "common/fd.h"
#include "common/format.h"
#include "common/memory.h"
#include "common/text.h"

namespace common::fs {

// The first letter of the system text is lowered only when the second is not also a capital, so
// "No such file or directory" becomes "no such file or directory" while a reason that starts with
// two capitals keeps its case.
Error FileError(std::string_view op, std::string_view path, int errnum) {
  std::string reason = std::strerror(errnum);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' && !(reason.size() > 1 && reason[1] >= 'A' && reason[1] <= 'Z')) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return Error::New(std::string(op) + " " + std::string(path) + ": " + reason);
}

const Error ErrTooLarge = Error::New("file too large");
const Error ErrChanged = Error::New("file changed while it was read");

// Wrapping ErrChanged is what lets ReadOneVersion recognise this error with Is and retry.
Error ChangedError(const std::string& path) { return Error::Wrap(path + " changed while it was read", ErrChanged); }

// Only exact multiples get a unit, MiB tested first because every MiB multiple is also a KiB
// multiple: 64 << 20 gives "64 MiB", 2048 gives "2 KiB", 1536 gives "1536 bytes", and 0 gives "0
// bytes".
std::string LimitText(std::size_t bytes) {
  if (bytes != 0 && bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes != 0 && bytes % (std::size_t{1} << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

namespace {

// A function-local static, shared by every FileReader; while no hook is set the empty function
// tests false and Read skips the call.
BetweenReads& betweenReads() {
  static BetweenReads hook;
  return hook;
}

// The error of a stream that failed while it was read: errno is cleared
// before reading, so that a stale one is not given as the reason.
Error streamError(std::string_view name) { return FileError("read", name, errno != 0 ? errno : EIO); }

Error tooLarge(const std::string& path, std::size_t limit) {
  return Error::Wrap("read " + path + ": larger than the " + LimitText(limit) + " limit", ErrTooLarge);
}

// Reads `file` to its end: each read goes into the room `sink` gives and
// is counted with its Commit.
template <class Sink>
Error readWhole(FileReader& file, Sink& sink) {
  // Ends at the first read that gives zero bytes; any error from Read, including the limit and
  // changed-file errors, is returned as it is.
  while (true) {
    Result<std::size_t> n = file.Read(sink.Room());
    if (!n.ok()) return n.err;
    if (n.value == 0) return Error();
    sink.Commit(n.value);
  }
}

// Reads a file of known length into a string's own storage, sized once.
struct StringSink {
  std::string* data;
  std::size_t len = 0;
  std::span<char> Room() {
    // Grows only when full, doubling with a floor of 64 KiB; ReadAll sizes the string beforehand,
    // so this mostly happens when the file grew after it was opened.
    if (len == data->size()) ResizeLarge(*data, std::max<std::size_t>(len * 2, 65536));
    return std::span<char>(data->data() + len, data->size() - len);
  }
  void Commit(std::size_t n) { len += n; }
};

// Reads an input of unknown length (a pipe, a device) into storage grown by
// realloc, which moves large blocks without copying them, so that memory
// never holds two copies while it grows towards the limit.
struct GrowingSink {
  // With a limit of 100000, cap is 100001 and the buffer grows 65536, then min(100001, 131072) =
  // 100001.
  std::size_t cap;  // the most worth holding: one byte past the limit
  char* buf = nullptr;
  std::size_t size = 0, len = 0;
  explicit GrowingSink(std::size_t most) : cap(most) {}
  GrowingSink(const GrowingSink&) = delete;
  GrowingSink& operator=(const GrowingSink&) = delete;
  ~GrowingSink() { std::free(buf); }
  std::span<char> Room() {
    if (len == size) {
      std::size_t want = std::min(cap, std::max<std::size_t>(size * 2, 65536));
      char* bigger = static_cast<char*>(std::realloc(buf, want));
      // buf is replaced only after realloc succeeds, so on failure the old block is still owned
      // and freed by the destructor.
      if (bigger == nullptr) throw std::bad_alloc();
      buf = bigger;
      // Only the newly added part is advised; the part below `size` was advised when it was added.
      AdviseHugePages(buf + size, want - size);
      size = want;
    }
    return std::span<char>(buf + len, size - len);
  }
  void Commit(std::size_t n) { len += n; }
};

}  // namespace

Result<Fd> OpenFile(const std::string& path) {
  Fd fd = OpenForReading(AT_FDCWD, path.c_str());
  if (!fd.Valid()) return FileError("open", path, errno);
  return fd;
}

Result<FileReader> FileReader::Open(const std::string& path, std::size_t limit) {
  Result<Fd> fd = OpenFile(path);
  if (!fd.ok()) return fd.err;
  FileReader file;
  file.fd_ = std::move(fd.value);
  file.stamp_ = StampOf(file.fd_.Get());
  // length_ stays 0 for an empty file or one with no stamp, and ReadAll then reads it as an input
  // of unknown length.
  if (file.stamp_ && file.stamp_->size > 0) file.length_ = static_cast<std::size_t>(file.stamp_->size);
  file.path_ = path;
  file.limit_ = limit;
  return file;
}

// Nothing is stamped and the limit stays kNoLimit, so Read never refuses this input for its size
// or for a change.
Result<FileReader> FileReader::OpenWaitingForWriter(const std::string& path) {
  FileReader file;
  file.fd_ = common::OpenWaitingForWriter(AT_FDCWD, path.c_str());
  if (!file.fd_.Valid()) return FileError("open", path, errno);
  file.path_ = path;
  return file;
}

bool FileReader::KnownLength() const { return length_ > 0 && length_ <= limit_; }

// Never reads more than one byte past the limit, so that an endless file
// or pipe is refused in bounded time and memory.
Result<std::size_t> FileReader::Read(std::span<char> room) {
  std::size_t want = room.size();
  // Without a limit, limit_ + 1 would wrap around, hence the test. With limit 10 and 8 bytes read,
  // want is 3; if all 3 arrive, total_ is 11 and the read is refused.
  if (limit_ != kNoLimit) want = std::min(want, limit_ + 1 - total_);
  ssize_t n = RetryInterrupted([&] { return ::read(fd_.Get(), room.data(), want); });
  if (n < 0) return FileError("read", path_, errno);
  total_ += static_cast<std::size_t>(n);
  if (limit_ != kNoLimit && total_ > limit_) return tooLarge(path_, limit_);
  // The hook gets the count before this read, so total_ has the new bytes taken off again.
  if (n > 0 && betweenReads()) betweenReads()(path_, total_ - static_cast<std::size_t>(n));
  // The end: whatever was read since the opening is one version of the
  // file only if nothing about it moved meanwhile.
  if (n == 0 && stamp_ && StampOf(fd_.Get()) != stamp_) {
    return ChangedError(path_);
  }
  return static_cast<std::size_t>(n);
}

Result<std::size_t> FileReader::Fill(std::span<char> room) {
  std::size_t got = 0;
  // Stops when room is full or a read gives zero bytes, so the count falls short only at the end.
  while (got < room.size()) {
    Result<std::size_t> n = Read(room.subspan(got));
    if (!n.ok()) return n.err;
    if (n.value == 0) break;
    got += n.value;
  }
  return got;
}

// Resetting total_ starts the limit and the hook's counts over; the stamp is kept, so a change
// since the opening is still found at the end.
Error FileReader::Rewind() {
  if (::lseek(fd_.Get(), 0, SEEK_SET) < 0) return FileError("read", path_, errno);
  total_ = 0;
  return Error();
}

Result<std::string> FileReader::ReadAll() {
  if (length_ > 0) {
    if (length_ > limit_) return tooLarge(path_, limit_);
    // One byte more than the length, so that the read that finds the end
    // needs no growth.
    std::string data;
    // The bytes left plus one: with length 1000 and 200 read, 801. The min keeps this from
    // wrapping when more was read than the length taken at the opening.
    ResizeLarge(data, length_ - std::min(total_, length_) + 1);
    StringSink sink{&data};
    if (Error e = readWhole(*this, sink)) return e;
    // Drops the unused spare byte and whatever room was not filled.
    data.resize(sink.len);
    return data;
  }
  // One byte past the limit, so the read that finds the input too large has room to land.
  GrowingSink sink(limit_ == kNoLimit ? kNoLimit : limit_ + 1);
  if (Error e = readWhole(*this, sink)) return e;
  return std::string(sink.buf == nullptr ? "" : sink.buf, sink.len);
}

Result<std::string> ReadFile(const std::string& path, std::size_t limit) {
  return ReadOneVersion(path, limit, [](FileReader& file) { return file.ReadAll(); });
}

Error ReadFile(const std::string& path, SecretText* out, std::size_t limit) {
  return ReadOneVersion(path, limit, [out](FileReader& file) {
    // Cleared on each try, so a retry after a change does not keep bytes from the first reading.
    out->Clear();
    return readWhole(file, *out);
  });
}

void SetBetweenReadsForTest(BetweenReads hook) { betweenReads() = std::move(hook); }

Result<std::string> ReadStream(std::istream& in, std::size_t limit, std::string_view name) {
  // Read straight into the result, growing it by doubling up to the limit.
  errno = 0;
  std::string data;
  std::size_t len = 0;
  // The loop also ends once `limit` bytes are in; unlike ReadFile this is not an error, and the
  // rest of the stream stays unread. A limit of 0 gives an empty text.
  while (len < limit && in) {
    if (len == data.size()) ResizeLarge(data, std::min(limit, std::max<std::size_t>(len * 2, 65536)));
    in.read(data.data() + len, static_cast<std::streamsize>(data.size() - len));
    len += static_cast<std::size_t>(in.gcount());
  }
  data.resize(len);
  // Reaching the end sets eof and fail but not bad, so only a real read failure is an error.
  if (in.bad()) return streamError(name);
  return data;
}

Result<std::size_t> FillFromStream(std::istream& in, std::span<char> room, std::string_view name) {
  errno = 0;
  std::size_t got = 0;
  while (got < room.size() && in) {
    in.read(room.data() + got, static_cast<std::streamsize>(room.size() - got));
    got += static_cast<std::size_t>(in.gcount());
  }
  if (in.bad()) return streamError(name);
  return got;
}

Error WriteOutput(std::ostream& out, std::string_view data) {
  errno = 0;
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.flush();
  // Flushing makes a failure of buffered output show here; EIO stands in when the stream failed
  // without setting errno.
  if (!out) return FileError("write", "standard output", errno != 0 ? errno : EIO);
  return Error();
}

// For example "a/../../b/./" keeps nothing of "a", keeps the second ".." because nothing is left
// to remove, and gives "../b"; "/.." gives "/", and "a/.." gives ".".
std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  std::size_t dotdot = 0;  // leading ".." elements that cannot be removed
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view el = path.substr(i, j - i);
    i = j + 1;
    if (el.empty() || el == ".") continue;
    if (el == "..") {
      // Only elements beyond the kept leading ".." can be removed.
      if (parts.size() > dotdot) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(el);
        ++dotdot;
      }
      continue;
    }
    parts.push_back(el);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  if (out.empty()) return ".";
  return out;
}

std::string Join(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return Clean(b);
  if (b.empty()) return Clean(a);
  return Clean(std::string(a) + "/" + std::string(b));
}

bool IsAbs(std::string_view path) { return !path.empty() && path[0] == '/'; }

Result<std::string> Abs(const std::string& path) {
  if (IsAbs(path)) return Clean(path);
  std::vector<char> buf(4096);
  // getcwd fails with ERANGE when the buffer is too short; the buffer doubles until the path fits.
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return FileError("getwd", ".", errno);
    buf.resize(buf.size() * 2);
  }
  return Join(buf.data(), path);
}

Result<std::string> Rel(const std::string& base, const std::string& target) {
  std::string b = Clean(base);
  std::string t = Clean(target);
  if (b == t) return std::string(".");
  // An empty base gives no elements, so "." is handled as the working directory itself.
  if (b == ".") b = "";
  auto cannot = [&] { return Error::New("rel: cannot make " + target + " relative to " + base); };
  if (IsAbs(b) != IsAbs(t)) return cannot();
  auto elems = [](const std::string& p) {
    std::vector<std::string> out;
    for (const std::string& s : Split(p, "/"))
      if (!s.empty()) out.push_back(s);
    return out;
  };
  std::vector<std::string> be = elems(b), te = elems(t);
  std::size_t k = 0;
  while (k < be.size() && k < te.size() && be[k] == te[k]) ++k;
  // A ".." left in the base cannot be undone lexically: base "../x" with target "y" is refused.
  for (std::size_t r = k; r < be.size(); ++r)
    if (be[r] == "..") return cannot();
  std::vector<std::string> out;
  // Base "a/b" and target "a/c/d" share one element, giving "../c/d".
  for (std::size_t r = k; r < be.size(); ++r) out.emplace_back("..");
  for (std::size_t r = k; r < te.size(); ++r) out.push_back(te[r]);
  if (out.empty()) return std::string(".");
  return common::Join(out, "/");
}

Error WriteExcl(const std::string& path, std::string_view data, unsigned perm) {
  // O_EXCL refuses anything already at the path, a link included (it is not
  // followed); O_NOFOLLOW says the same for systems that need telling.
  Fd fd(RetryInterrupted([&] {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(perm));
  }));
  if (!fd.Valid()) return FileError("open", path, errno);
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop continues from where the last call stopped.
  while (done < data.size()) {
    ssize_t n = RetryInterrupted([&] { return ::write(fd.Get(), data.data() + done, data.size() - done); });
    if (n < 0) return FileError("write", path, errno);
    done += static_cast<std::size_t>(n);
  }
  // Checked because a write error may be reported only at close.
  if (fd.Close() != 0) return FileError("close", path, errno);
  return Error();
}

Error MakeDirectories(const std::string& path, unsigned perm) {
  struct stat st {};
  // stat follows links, so a link to a directory is accepted as the directory.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Error();
    return FileError("mkdir", path, ENOTDIR);
  }
  // Create the parent first.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::size_t slash = p.find_last_of('/');
  // slash > 0 keeps "/x" from recursing on an empty parent.
  if (slash != std::string::npos && slash > 0) {
    Error e = MakeDirectories(p.substr(0, slash), perm);
    if (e) return e;
  }
  if (::mkdir(p.c_str(), static_cast<mode_t>(perm)) != 0) {
    int err = errno;
    // mkdir failed, but a directory now stands there, for example one created by another process
    // since the stat; that counts as success.
    if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Error();
    return FileError("mkdir", path, err);
  }
  return Error();
}

bool Exists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link whose target is missing reads as absent.
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace common::fs
