#include "cmd/flags.h"

#include "common/format.h"

namespace cli {

void FlagSet::String(const std::string& name, const std::string& def, const std::string& usage) {
  flags_[name] = Flag{false, def, usage, def};
}

void FlagSet::Bool(const std::string& name, const std::string& usage) {
  flags_[name] = Flag{true, "false", usage, "false"};
}

std::string FlagSet::Usage() const {
  std::string out = "Usage of " + name_ + ":\n";
  for (const auto& [name, f] : flags_) {
    std::string entry = "  -" + name;
    if (!f.is_bool) entry += " string";
    // A short entry (a one-letter boolean flag) keeps its help on the same line.
    entry += entry.size() <= 4 ? "\t" : "\n    \t";
    std::string usage;
    for (char c : f.usage) usage += c == '\n' ? std::string("\n    \t") : std::string(1, c);
    entry += usage;
    if (f.is_bool ? f.def != "false" : !f.def.empty()) {
      entry += f.is_bool ? " (default " + f.def + ")" : " (default " + common::Quote(f.def) + ")";
    }
    out += entry + "\n";
  }
  return out;
}

common::Error FlagSet::Fail(const std::string& message) {
  err_ << message << "\n" << Usage();
  err_.flush();
  return common::Error::New(message);
}

namespace {
bool ParseBool(const std::string& s, bool* out) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
    *out = true;
    return true;
  }
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    *out = false;
    return true;
  }
  return false;
}
}  // namespace

common::Error FlagSet::Parse(const std::vector<std::string>& args) {
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& s = args[i];
    if (s.size() < 2 || s[0] != '-') break;
    std::size_t dashes = 1;
    if (s[1] == '-') {
      dashes = 2;
      if (s.size() == 2) {
        ++i;
        break;
      }
    }
    std::string name = s.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return Fail(common::Sprintf("bad flag syntax: %s", s));
    ++i;
    bool has_value = false;
    std::string value;
    std::size_t eq = name.find('=', 1);
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) {
      if (name == "help" || name == "h") {
        err_ << Usage();
        err_.flush();
        return common::Error::New("flag: help requested");
      }
      return Fail(common::Sprintf("flag provided but not defined: -%s", name));
    }
    Flag& f = it->second;
    if (f.is_bool) {
      bool b = true;
      if (has_value && !ParseBool(value, &b)) {
        return Fail(common::Sprintf("invalid boolean value %q for -%s: %v", value, name, "parse error"));
      }
      f.value = b ? "true" : "false";
      continue;
    }
    if (!has_value) {
      if (i >= args.size()) return Fail(common::Sprintf("flag needs an argument: -%s", name));
      value = args[i++];
    }
    f.value = value;
  }
  positional_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return common::Error();
}

}  // namespace cli
