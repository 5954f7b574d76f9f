#include "cmd/manifest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/batch_read.h"
#include "common/fd.h"
#include "common/file_hash.h"
#include "common/format.h"
#include "common/fs.h"
#include "common/line_reader.h"
#include "common/text.h"

namespace cli {

namespace {

// The longest manifest line accepted, in bytes before its line feed.
constexpr std::size_t kMaxLineBytes = 65535;
// The shortest line that names a file: a checksum, a space, a name of one
// byte.
constexpr std::size_t kShortestEntry = 66;

struct ManifestEntry {
  std::string checksum;
  std::string name;
};

// Splits a trimmed manifest line into checksum and name: the checksum is the
// text before the first space, the name what follows with its leading spaces
// and then one "*" (the binary-mode marker) removed. False when the line has
// no space, the checksum is not 64 bytes long, or the name is empty.
bool splitEntry(std::string_view line, ManifestEntry* e) {
  std::size_t sp = line.find(' ');
  if (sp == std::string_view::npos) return false;
  std::string_view sum = line.substr(0, sp);
  std::string_view name = line.substr(sp + 1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  if (!name.empty() && name.front() == '*') name.remove_prefix(1);
  if (sum.size() != 64 || name.empty()) return false;
  e->checksum.assign(sum);
  e->name.assign(name);
  return true;
}

// Whether a listed checksum matches a digest of lower-case hexadecimal
// digits, without regard to letter case. No byte outside ASCII folds to a
// hexadecimal digit, so an ASCII comparison decides exactly as a Unicode one.
bool sameDigest(std::string_view digest, std::string_view listed) {
  if (digest.size() != listed.size()) return false;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    char c = listed[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != digest[i]) return false;
  }
  return true;
}

// Whether a cleaned relative path leads outside the directory it is relative to.
bool escapes(const std::string& cleaned) {
  return common::fs::IsAbs(cleaned) || cleaned == ".." || cleaned.starts_with("../");
}

// One manifest line waiting for its verdict: a malformed line, a name that
// escapes the bundle, or a file to check (`slot` is its place in a batch
// read, -1 when it is read on its own). Its texts keep their memory from
// one line to the next.
struct PendingLine {
  std::int64_t line = 0;
  bool malformed = false;
  bool escape = false;
  ManifestEntry entry;
  std::string cleaned;
  int slot = -1;
};

// Checks the lines of a manifest in order. Files are read in batches where
// the kernel allows it, and one by one otherwise; either way the verdicts
// come out in the order of the lines.
class ManifestChecker {
 public:
  // `expectedNames` is the most files the manifest can name, 0 when not
  // known.
  ManifestChecker(const std::string& absDir, int dirfd, std::size_t expectedNames, std::ostream& out,
                  ManifestReads reads)
      : absDir_(absDir), dirfd_(dirfd), expectedNames_(expectedNames), out_(out), reads_(reads) {}

  // Takes the entry `text` (trimmed, neither empty nor a comment) of line
  // `line` of the manifest.
  void Add(std::int64_t line, std::string_view text) {
    if (used_ == pending_.size()) pending_.emplace_back();
    PendingLine& p = pending_[used_++];
    p.line = line;
    p.slot = -1;
    p.malformed = !splitEntry(text, &p.entry);
    p.escape = false;
    if (!p.malformed) {
      p.cleaned = common::fs::Clean(p.entry.name);
      p.escape = escapes(p.cleaned);
      if (!p.escape) ++files_;
    }
    if (files_ == common::BatchReader::kSlots || used_ >= kMaxPending) Flush();
  }

  // Gives the verdict of every line added so far.
  void Flush() {
    const std::span<PendingLine> lines(pending_.data(), used_);
    if (batchReads()) {
      for (PendingLine& p : lines) {
        if (!p.malformed && !p.escape) p.slot = batch_->Add(p.cleaned);
      }
      batch_->Run();
    }
    for (const PendingLine& p : lines) verdict(p);
    if (batch_ != nullptr) batch_->Clear();
    used_ = 0;
    files_ = 0;
  }

  int ok() const { return ok_; }
  int failed() const { return failed_; }

 private:
  // Lines held before their verdicts at most, whatever they hold.
  static constexpr std::size_t kMaxPending = 4 * common::BatchReader::kSlots;

  // Whether this batch is read through the kernel's ring: only a full one,
  // so that a short manifest never sets a ring up, and only relative to an
  // open bundle directory.
  bool batchReads() {
    if (reads_ == ManifestReads::kOneByOne || dirfd_ < 0) return false;
    if (batch_ == nullptr) {
      if (files_ < common::BatchReader::kSlots) return false;
      batch_ = std::make_unique<common::BatchReader>(dirfd_, expectedNames_);
    }
    return batch_->Available();
  }

  void verdict(const PendingLine& p) {
    if (p.malformed) {
      out_ << common::Sprintf("FAIL  line %d: malformed\n", p.line);
      ++failed_;
      return;
    }
    const ManifestEntry& entry = p.entry;
    if (p.escape) {
      out_ << "FAIL  " << entry.name << ": path escapes bundle\n";
      ++failed_;
      return;
    }
    std::optional<std::string_view> content;
    if (p.slot >= 0 && batch_ != nullptr) content = batch_->Content(p.slot);
    common::Result<std::string> digest =
        content ? hasher_.HashContent(*content, absDir_, p.cleaned)
        : dirfd_ >= 0 ? hasher_.Hash(dirfd_, absDir_, p.cleaned)
                      : hasher_.Hash(common::kWorkingDirectory, "", common::fs::Join(absDir_, p.cleaned));
    if (!digest.ok()) {
      out_ << "FAIL  " << entry.name << ": " << digest.err.Message() << "\n";
      ++failed_;
      return;
    }
    if (sameDigest(digest.value, entry.checksum)) {
      ++ok_;
    } else {
      out_ << "FAIL  " << entry.name << ": checksum mismatch\n";
      ++failed_;
    }
  }

  const std::string& absDir_;
  int dirfd_;
  std::size_t expectedNames_;
  std::ostream& out_;
  ManifestReads reads_;
  common::FileHasher hasher_;
  std::unique_ptr<common::BatchReader> batch_;
  // The lines waiting are the first `used_`.
  std::vector<PendingLine> pending_;
  std::size_t used_ = 0;
  int files_ = 0;
  int ok_ = 0;
  int failed_ = 0;
};

}  // namespace

common::Result<int> checkManifest(const std::string& dir, std::ostream& out, ManifestReads reads) {
  const std::string manifest = common::fs::Join(dir, kManifestName);
  common::Result<common::Fd> opened = common::fs::OpenFile(manifest);
  if (!opened.ok()) return opened.err;
  const common::Fd fd = std::move(opened.value);

  common::Result<std::string> absDir = common::fs::Abs(dir);
  if (!absDir.ok()) return absDir.err;

  // Listed files are opened relative to the bundle directory, which spares
  // resolving its path again for every file. Where that cannot be opened,
  // they are opened by their absolute paths.
  common::Fd dirfd = common::OpenDirectory(absDir.value.c_str());
  // The manifest's length tells how many files it can name at most, so
  // that the directories of files named in any order can be listed early.
  const std::optional<common::FileStamp> stamp = common::StampOf(fd.Get());
  const std::size_t expectedNames = stamp ? static_cast<std::size_t>(stamp->size) / kShortestEntry + 1 : 0;
  ManifestChecker checker(absDir.value, dirfd.Get(), expectedNames, out, reads);

  common::LineReader reader(fd.Get(), manifest, kMaxLineBytes);
  std::string_view raw;
  while (reader.Next(&raw)) {
    std::string_view line = common::TrimWhiteSpace(raw);
    if (line.empty() || line.front() == '#') continue;
    checker.Add(reader.Line(), line);
  }
  // The verdicts of the lines before a read error are given first.
  checker.Flush();
  if (reader.Err()) {
    out.flush();
    return reader.Err();
  }
  int ok = checker.ok();
  int failed = checker.failed();
  if (ok == 0 && failed == 0) {
    out << "FAIL  SHA256SUMS lists no files\n";
    failed = 1;
  }
  out << common::Sprintf("checksums: %d ok, %d failed\n", ok, failed);
  return failed;
}

}  // namespace cli
