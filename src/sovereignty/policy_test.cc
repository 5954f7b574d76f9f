#include "sovereignty/sovereignty.h"
