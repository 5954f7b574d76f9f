// The flag parser, with the input cut into arguments at NUL bytes. Parsing
// never fails without saying so on the error stream, positional arguments
// are what follows the flags, and the parsed values written back as
// "-name=value" arguments parse to the same values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/flags.h"
#include "fuzz_support.h"

namespace {

const char* const kStringFlags[] = {"policy", "o", "in", "aad"};
const char* const kBoolFlags[] = {"require-signature", "v"};

void define(cli::FlagSet& fs) {
  for (const char* name : kStringFlags) fs.String(name, name[0] == 'o' ? "text" : "", "a text value");
  for (const char* name : kBoolFlags) fs.Bool(name, "a switch");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::string> args = fuzz::Split(fuzz::AsText(data, size), '\0');

  std::ostringstream err;
  cli::FlagSet fs("cmd", err);
  define(fs);
  common::Error e = fs.Parse(args);
  if (e) {
    FUZZ_CHECK(!e.Message().empty());
    FUZZ_CHECK(err.str().find(fs.Usage()) != std::string::npos);
    return 0;
  }
  FUZZ_CHECK(err.str().empty());
  const std::vector<std::string>& positional = fs.Args();
  FUZZ_CHECK(positional.size() <= args.size());
  const auto firstPositional = args.end() - static_cast<std::ptrdiff_t>(positional.size());
  FUZZ_CHECK(std::equal(positional.begin(), positional.end(), firstPositional));

  std::vector<std::string> again;
  for (const char* name : kStringFlags) again.push_back(std::string("-") + name + "=" + fs.GetString(name));
  for (const char* name : kBoolFlags) {
    again.push_back(std::string("--") + name + "=" + (fs.GetBool(name) ? "true" : "false"));
  }
  again.push_back("--");
  again.insert(again.end(), positional.begin(), positional.end());
  std::ostringstream err2;
  cli::FlagSet fs2("cmd", err2);
  define(fs2);
  FUZZ_CHECK(!fs2.Parse(again));
  for (const char* name : kStringFlags) FUZZ_CHECK(fs2.GetString(name) == fs.GetString(name));
  for (const char* name : kBoolFlags) FUZZ_CHECK(fs2.GetBool(name) == fs.GetBool(name));
  FUZZ_CHECK(fs2.Args() == positional);
  return 0;
}
