// Cutting a resource file into its YAML documents.
#pragma once

#include <string_view>
#include <vector>

namespace policyload {

// Splits `input` at document separator ("---") and end-marker ("...")
// lines; a file whose first non-white character is "{" or "[" is one JSON
// document. Documents holding only white space are dropped. The documents
// are views into `input`: the lines between two markers stand together.
std::vector<std::string_view> SplitYAML(std::string_view input);

}  // namespace policyload
