// check-image and check-url: one verdict line per clean item, one line per
// finding, and a failing status only when an enforcing policy denied an item.
#include <ostream>

#include "cmd/handlers.h"
#include "common/format.h"
#include "sovereignty/endpoint.h"
#include "sovereignty/image.h"

namespace cli {

common::Error checkList(const std::string& command, const std::string& policyPath,
                        const std::vector<std::string>& items, std::ostream& out) {
  if (policyPath.empty() || items.empty()) {
    return usageError(common::Sprintf("%s --policy p.json ITEM [ITEM ...]", command));
  }
  common::Result<sovereignty::Policy> policy = sovereignty::LoadPolicy(policyPath);
  if (!policy.ok()) return policy.err;
  // The policy's lists go into lookups once, for all the items.
  const sovereignty::PolicyIndex index = sovereignty::IndexPolicy(policy.value);

  bool denied = false;
  for (const std::string& item : items) {
    const std::vector<sovereignty::Violation> found = command == "check-image"
                                                          ? sovereignty::CheckImage(policy.value, index, item)
                                                          : sovereignty::CheckEndpoint(policy.value, index, item);
    if (found.empty()) {
      out << common::Sprintf("OK    %s\n", item);
      continue;
    }
    denied = true;
    for (const sovereignty::Violation& v : found) {
      out << common::Sprintf("DENY  %s: [%s] %s\n", item, v.Code, v.Message);
    }
  }
  out.flush();
  if (denied && policy.value.EffectiveEnforcement() == "enforce") return errReportedViolation;
  return common::Error();
}

}  // namespace cli
