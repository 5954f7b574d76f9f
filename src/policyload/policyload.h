// Cutting a resource file into its YAML documents.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace policyload {

// Splits `input` at document separator ("---") and end-marker ("...")
// lines; a file whose first non-white character is "{" or "[" is one JSON
// document. Documents holding only white space are dropped.
std::vector<std::string> SplitYAML(std::string_view input);

}  // namespace policyload
