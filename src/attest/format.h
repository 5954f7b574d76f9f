// The fixed sizes and texts of the envelope format, shared by the cipher
// and the envelopes without the cipher's library types.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/error.h"

namespace attest {

inline constexpr std::size_t kNonceSize = 12;  // AES-GCM nonce
inline constexpr std::size_t kTagSize = 16;    // AES-GCM authentication tag
// The context label that binds derived keys to this envelope format.
inline constexpr std::string_view kContextLabel = "tolvin-attest-v1";

// The error of every refused envelope (wrong key, wrong additional data,
// damaged or malformed envelope); other failures of Open wrap it.
extern const common::Error ErrCannotOpen;

}  // namespace attest
