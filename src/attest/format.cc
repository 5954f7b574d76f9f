/*
 * Defines the shared error value that refused envelopes return or wrap.
 */
#include "attest/format.h"

namespace attest {

const common::Error ErrCannotOpen = common::Error::New("attest: cannot open envelope");

}  // namespace attest
