// Counts the libyaml parsers the test program sets up: the test program's
// link wraps yaml_parser_initialize (tests/support/CMakeLists.txt), so that
// a test can hold how often an input is read through libyaml.
#pragma once

namespace testsupport {

// The parsers set up since the program started.
long YamlParserSetUps();

}  // namespace testsupport
