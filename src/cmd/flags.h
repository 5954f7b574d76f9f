// The command-line flag parser: one or two leading dashes, "name=value",
// "--" ending the flags, boolean flags that never take the next argument,
// and a usage listing of the defined flags in lexical order.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/error.h"

namespace cli {

class FlagSet {
 public:
  FlagSet(std::string name, std::ostream& err) : name_(std::move(name)), err_(err) {}

  void String(const std::string& name, const std::string& def, const std::string& usage);
  void Bool(const std::string& name, const std::string& usage);

  // Parses the arguments after the command word. On a failure other than a
  // help request it writes the failure message and the usage listing to the
  // error stream; on a help request only the listing.
  common::Error Parse(const std::vector<std::string>& args);

  const std::string& GetString(const std::string& name) const { return flags_.at(name).value; }
  bool GetBool(const std::string& name) const { return flags_.at(name).value == "true"; }
  const std::vector<std::string>& Args() const { return positional_; }

  // "Usage of NAME:" and one entry per flag.
  std::string Usage() const;

 private:
  struct Flag {
    bool is_bool = false;
    std::string def;
    std::string usage;
    std::string value;
  };
  common::Error Fail(const std::string& message);

  std::string name_;
  std::ostream& err_;
  std::map<std::string, Flag> flags_;
  std::vector<std::string> positional_;
};

}  // namespace cli
