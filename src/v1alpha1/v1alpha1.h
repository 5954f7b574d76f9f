// The platform's resources, version v1alpha1: every kind, its List kind, the
// Kubernetes value forms they use, and the group's registration.
#pragma once

#include "v1alpha1/agent_types.h"
#include "v1alpha1/meta_types.h"
#include "v1alpha1/sovereigntypolicy_types.h"
#include "v1alpha1/trusttier_types.h"
