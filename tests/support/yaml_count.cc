#include "support/yaml_count.h"

#include <atomic>

namespace {

std::atomic<long> setUps{0};

}  // namespace

// libyaml's own function, and the wrapper the linker puts in its place.
extern "C" int __real_yaml_parser_initialize(void* parser);
extern "C" int __wrap_yaml_parser_initialize(void* parser) {
  ++setUps;
  return __real_yaml_parser_initialize(parser);
}

namespace testsupport {

long YamlParserSetUps() { return setUps.load(); }

}  // namespace testsupport
