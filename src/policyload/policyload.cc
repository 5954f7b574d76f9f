#include "policyload/policyload.h"

#include "common/text.h"

namespace policyload {

namespace {

// The line without its trailing spaces, tabs, carriage returns and line
// feeds; leading white space stays, so an indented line is never a marker.
std::string_view markerForm(std::string_view line) {
  return common::TrimRightBytes(line, " \t\r\n");
}

bool isSeparator(std::string_view form) {
  return form == "---" || (form.size() >= 4 && form.substr(0, 4) == "--- ");
}

}  // namespace

std::vector<std::string_view> SplitYAML(std::string_view input) {
  std::vector<std::string_view> docs;

  // One JSON value: kept whole, whatever it contains. A byte-order mark is
  // not white space, so input that starts with one is split by lines below.
  std::string_view trimmed = common::TrimWhiteSpace(input);
  if (!trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '[')) {
    docs.push_back(trimmed);
    return docs;
  }

  // The current document runs from `start` to the line before a marker;
  // marker lines belong to no document.
  std::size_t start = 0;
  auto finish = [&](std::size_t end) {
    std::string_view doc = input.substr(start, end - start);
    if (!common::TrimWhiteSpace(doc).empty()) docs.push_back(doc);
  };

  std::size_t pos = 0;
  while (pos < input.size()) {
    std::size_t nl = input.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? input.size() : nl + 1;
    std::string_view line = input.substr(pos, end - pos);

    std::string_view form = markerForm(line);
    if (isSeparator(form) || form == "...") {
      finish(pos);
      start = end;
    }
    pos = end;
  }
  finish(input.size());
  return docs;
}

}  // namespace policyload
