// The build information record: which component, which version, from which
// source revision, built when, with which toolchain, for which platform and
// with which build tags.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/json_write.h"

namespace buildinfo {

struct Info {
  std::string Component;
  std::string Version;
  std::string Commit;
  std::string BuildDate;
  std::string ToolchainVersion;
  std::string Platform;
  std::vector<std::string> Tags;

  // "VERSION" or "VERSION (SHORTCOMMIT)".
  std::string String() const;
  // "component=…", "version=…", and the commit, date and tags when present.
  std::vector<std::string> Labels() const;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("component", s.Component);
    v("version", s.Version);
    v("commit", s.Commit, common::json::kOmitEmpty);
    v("buildDate", s.BuildDate, common::json::kOmitEmpty);
    v("toolchainVersion", s.ToolchainVersion);
    v("platform", s.Platform);
    v("tags", s.Tags, common::json::kOmitEmpty);
  }
};

// One entry of the build settings record embedded in the executable.
using Setting = std::pair<std::string, std::string>;
// Returns the build settings record, or nothing when the executable has none.
using SettingsReader = std::function<std::optional<std::vector<Setting>>()>;
// The reader New uses; tests replace it. By default it returns the record
// generated when the executable was built.
extern SettingsReader readBuildSettings;
std::optional<std::vector<Setting>> embeddedBuildSettings();

// The toolchain that built the executable and the target platform.
std::string toolchainVersion();
std::string platform();

Info New(const std::string& component, const std::string& version, const std::string& commit,
         const std::string& date);

// The first 12 bytes of a revision longer than 12 bytes whose first 12 hold
// no "-"; otherwise the identifier unchanged.
std::string ShortCommit(std::string_view commit);

// Writes the record as one line of compact JSON.
common::Error WriteVersionRecord(const std::string& component, const std::string& version,
                                 const std::string& commit, const std::string& date, std::ostream& out);

}  // namespace buildinfo
