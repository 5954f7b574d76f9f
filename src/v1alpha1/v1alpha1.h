// The platform's resources, version v1alpha1: every kind, its List kind, the
// Kubernetes value forms they use, and the group's registration.
#pragma once

#include "v1alpha1/a2apeer_types.h"
#include "v1alpha1/agent_types.h"
#include "v1alpha1/agentrevocation_types.h"
#include "v1alpha1/agentsession_types.h"
#include "v1alpha1/agentsessionsnapshot_types.h"
#include "v1alpha1/budgetpolicy_types.h"
#include "v1alpha1/connectedaccount_types.h"
#include "v1alpha1/groupversion_info.h"
#include "v1alpha1/mcpserver_types.h"
#include "v1alpha1/memorystore_types.h"
#include "v1alpha1/meta_types.h"
#include "v1alpha1/shared_types.h"
#include "v1alpha1/sovereigntypolicy_types.h"
#include "v1alpha1/tenant_types.h"
#include "v1alpha1/toolpolicy_types.h"
#include "v1alpha1/trusttier_types.h"
