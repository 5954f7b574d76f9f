// Padded standard base64 (RFC 4648 section 4).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace common::base64 {

std::string Encode(const std::vector<std::uint8_t>& bytes);
std::string Encode(std::string_view bytes);
// Appends the encoding of `bytes` to `out`, which grows once.
void AppendEncoded(std::string* out, std::string_view bytes);

// Strict padded decoding; carriage returns and line feeds are skipped.
// A fault reads "invalid base64 at byte N" (N counted from 0 in
// the text as given).
Error Decode(std::string_view text, std::vector<std::uint8_t>* out);

}  // namespace common::base64
