// The check of an image reference against a policy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sovereignty/image_ref.h"
#include "sovereignty/index.h"
#include "sovereignty/policy.h"
#include "sovereignty/violation.h"

namespace sovereignty {

// Checks one image reference; every violation has the field "image". The
// first form indexes the policy for this one check; the second uses the
// index a caller made once for many checks of the same policy.
std::vector<Violation> CheckImage(const Policy& policy, std::string_view ref);
std::vector<Violation> CheckImage(const Policy& policy, const PolicyIndex& index, std::string_view ref);

}  // namespace sovereignty
