// The error texts of libyaml's parser and the alias budget of a file.
#include "yaml/events.h"

#include <cstdint>
#include <string>

namespace yaml {

using common::Error;
using common::Errorf;

// The weight is checked alone first, so the limit minus the weight cannot wrap around. The sum is
// thus never formed past the limit, and `used` cannot overflow.
Error ChargeExpansion(ExpansionBudget* budget, std::size_t weight, std::size_t line) {
  if (weight > kMaxAliasExpansion || budget->used > kMaxAliasExpansion - weight) {
    return Errorf("yaml: line %d: document is too large after expanding aliases", line);
  }
  budget->used += weight;
  return Error();
}

// Reader errors carry a byte offset rather than a mark. The parser's 0-based line and column are
// shifted to 1-based, and a memory error drops the problem text.
Error ParserError(const yaml_parser_t& p) {
  std::string problem = p.problem != nullptr ? p.problem : "unknown problem parsing YAML content";
  switch (p.error) {
    case YAML_MEMORY_ERROR:
      return Error::New("yaml: out of memory");
    case YAML_READER_ERROR:
      return Errorf("yaml: byte %d: %s", static_cast<std::int64_t>(p.problem_offset), problem);
    default:
      return Errorf("yaml: line %d, column %d: %s",
                    static_cast<std::int64_t>(p.problem_mark.line) + 1,
                    static_cast<std::int64_t>(p.problem_mark.column) + 1, problem);
  }
}

}  // namespace yaml
