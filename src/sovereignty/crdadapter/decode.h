// Resource files: telling them from bare JSON input, and decoding their
// documents into the resource records, sorted by kind.
#pragma once

#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "policyload/policyload.h"
#include "v1alpha1/v1alpha1.h"

namespace crdadapter {

// The decoded content of one resource file. Records stand in the order met:
// document order, with the items of a List in the place of the List.
struct Objects {
  std::vector<v1alpha1::SovereigntyPolicy> Policies;
  std::vector<v1alpha1::Agent> Agents;
  std::vector<v1alpha1::TrustTier> Tiers;
  // Documents and list items of any other kind (or none) that were skipped.
  int Other = 0;

  // The first tier whose metadata.name equals `name` byte for byte, or
  // nullptr. The pointer stays valid while this Objects is unchanged.
  const v1alpha1::TrustTier* Tier(std::string_view name) const;
};

// Whether the first document of `data` that is not null is an object with a
// non-empty "kind". Never fails: unreadable input is simply not resources.
bool IsCRD(std::string_view data);
// Whether a document's value, when it is not null, marks its file as
// resources: an object with a non-empty "kind".
bool MarksResources(const common::json::Value& v);

// A file read in one pass, for callers that tell resources from other input
// before decoding them: the answer of IsCRD and, when it is yes, the result
// of Decode, each document parsed once.
struct Resources {
  bool IsCRD = false;
  common::Result<Objects> Decoded;  // set when IsCRD
  // When IsCRD is false because a document failed to convert from YAML:
  // that failure, as "document N: ...".
  common::Error ConversionFault;
  // When IsCRD is false and the file's first document is not null: its
  // value as its YAML reading converts it, and the text it was read from (a
  // view into the input, for a file held in memory); otherwise null.
  common::json::Value Value;
  std::string_view ValueText;
};
Resources ReadResources(std::string_view data);
// The same, taking the documents from `docs` as far as they are needed: past
// the first document that is not null only when it marks resources, and
// only to the first failing document. A failure to read the file ends the
// documents, as its end would; the caller finds it in `docs`.
Resources ReadResources(policyload::Documents& docs);

// Decodes every document of `data`. SovereigntyPolicy, Agent and TrustTier
// are decoded strictly into their records, a List is unwrapped to any depth,
// everything else is counted in Other. Failures read "document N: ..." or
// "document N (KIND): ..."; no partial result is returned.
common::Result<Objects> Decode(std::string_view data);

}  // namespace crdadapter
