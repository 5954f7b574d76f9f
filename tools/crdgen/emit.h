// YAML text of a JSON tree in block style, as Kubernetes manifests are
// written: keys in the tree's order, text quoted only where a YAML 1.1
// reader would take it for something else.
#pragma once

#include <string>

#include "common/json.h"

namespace crdgen {

std::string ToYAML(const common::json::Value& v);

}  // namespace crdgen
