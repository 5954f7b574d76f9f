#include "sovereignty/crdadapter/direct.h"

namespace crdadapter {

bool ReadDirect(std::string_view, Objects*) { return false; }

}  // namespace crdadapter
