// The one compiled copy of the JSON reader and writer of every kind and
// List kind (see TOLVIN_V1ALPHA1_KIND_CODEC in meta_types.h).
#include "v1alpha1/v1alpha1.h"

#define TOLVIN_V1ALPHA1_KIND_CODEC_DEFINITION(KIND) TOLVIN_V1ALPHA1_KIND_CODEC(, KIND)
TOLVIN_V1ALPHA1_KINDS(TOLVIN_V1ALPHA1_KIND_CODEC_DEFINITION)
