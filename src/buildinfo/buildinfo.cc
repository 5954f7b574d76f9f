/*
 * Builds a record of a component's build from four sources: the caller's values, the toolchain and
 * platform fixed at compile time, and an optional list of key/value build settings fetched through
 * the replaceable readBuildSettings hook. New fills an empty commit or date from those settings,
 * collects and sorts build tags, and marks a modified source tree. String, Labels and
 * WriteVersionRecord then render one record as display text, a label list and a line of compact
 * JSON. ShortCommit trims long revisions for display.
 */
#include "buildinfo/buildinfo.h"

#include <algorithm>

#include "common/text.h"

namespace buildinfo {

std::optional<std::vector<Setting>> embeddedBuildSettings();

SettingsReader readBuildSettings = embeddedBuildSettings;

// Clang is tested first because it also defines __GNUC__ and would otherwise be reported as gcc.
std::string toolchainVersion() {
#if defined(__clang__)
  return std::string("clang ") + __clang_version__;
#elif defined(__GNUC__)
  return std::string("gcc ") + __VERSION__;
#else
  return "unknown";
#endif
}

// Joins operating system and architecture with a slash, for example "linux/amd64". A target
// outside the listed ones yields "unknown" for that half.
std::string platform() {
  std::string os =
#if defined(__linux__)
      "linux";
#elif defined(__APPLE__)
      "darwin";
#elif defined(_WIN32)
      "windows";
#else
      "unknown";
#endif
  std::string arch =
#if defined(__x86_64__) || defined(_M_X64)
      "amd64";
#elif defined(__aarch64__)
      "arm64";
#elif defined(__i386__)
      "386";
#elif defined(__arm__)
      "arm";
#else
      "unknown";
#endif
  return os + "/" + arch;
}

Info New(const std::string& component, const std::string& version, const std::string& commit,
         const std::string& date) {
  Info info{component, version, commit, date, toolchainVersion(), platform(), {}};
  if (info.Version.empty()) info.Version = "dev";
  // An empty hook is treated like a reader that found no record, and the caller's values are
  // returned unchanged.
  std::optional<std::vector<Setting>> settings = readBuildSettings ? readBuildSettings() : std::nullopt;
  if (!settings) return info;
  bool modified = false;
  // Settings apply in list order. A commit or date already set, by the caller or by an earlier
  // entry, is kept, so the first vcs.time wins. For vcs.modified the last entry wins.
  for (const auto& [key, value] : *settings) {
    if (key == "-tags") {
      // " b , a,,c " is split into " b ", " a", "" and "c ". Trimming drops the blank piece, and
      // the sort below leaves a, b, c.
      for (const std::string& piece : common::Split(value, ",")) {
        std::string_view t = common::TrimWhiteSpace(piece);
        if (!t.empty()) info.Tags.emplace_back(t);
      }
    } else if (key == "vcs.time") {
      if (info.BuildDate.empty()) info.BuildDate = value;
    } else if (key == "vcs.revision") {
      if (info.Commit.empty()) info.Commit = value;
    } else if (key == "vcs.modified") {
      // Only the exact text "true" counts; "True", "1" or "yes" leave the tree unmarked.
      modified = value == "true";
    }
  }
  // Tests the commit argument, not info.Commit, so "-dirty" is added only to a revision taken from
  // the settings, never to one the caller gave.
  if (modified && commit.empty() && !info.Commit.empty()) info.Commit += "-dirty";
  std::sort(info.Tags.begin(), info.Tags.end());
  return info;
}

std::string ShortCommit(std::string_view commit) {
  // The 40-character revision "0123…4567-dirty" becomes "0123456789ab". A 12-character one is
  // returned whole. "v1.2-rc1-5-g…" has a '-' within its first 12 characters, so it also stays
  // whole.
  if (commit.size() > 12 && commit.substr(0, 12).find('-') == std::string_view::npos) {
    return std::string(commit.substr(0, 12));
  }
  return std::string(commit);
}

std::string Info::String() const {
  if (Commit.empty()) return Version;
  return Version + " (" + ShortCommit(Commit) + ")";
}


std::vector<std::string> Info::Labels() const {
  std::vector<std::string> out = {"component=" + Component, "version=" + Version};
  if (!Commit.empty()) out.push_back("commit=" + ShortCommit(Commit));
  if (!BuildDate.empty()) out.push_back("buildDate=" + BuildDate);
  for (const std::string& t : Tags) out.push_back("tag=" + t);
  return out;
}

common::Error WriteVersionRecord(const std::string& component, const std::string& version,
                                 const std::string& commit, const std::string& date, std::ostream& out) {
  Info info = New(component, version, commit, date);
  out << common::json::WriteText(info, common::json::Writer::Style::kCompact);
  // Flushes before checking the stream, so a failure on write-out is reported here. An empty Error
  // means success.
  out.flush();
  if (!out) return common::Error::New("write version record: output error");
  return common::Error();
}

}  // namespace buildinfo
