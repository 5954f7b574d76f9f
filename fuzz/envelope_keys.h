// The fixed recipient key pair of the envelope targets.
#pragma once

#include <string>

#include "attest/keys.h"
#include "common/base64.h"
#include "fuzz_support.h"

namespace fuzz {

struct Recipient {
  attest::PrivateKey priv;
  attest::Bytes pub;
  std::string privText;  // key material as the commands take it: base64
  std::string pubText;
};

inline const Recipient& recipient() {
  static const Recipient r = [] {
    Recipient x;
    attest::Bytes raw(attest::kKeySize);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(0x40 + i);
    common::Result<attest::PrivateKey> key = attest::ParsePrivateKey(raw);
    FUZZ_CHECK(key.ok());
    common::Result<attest::Bytes> pub = attest::PublicKeyOf(key.value);
    FUZZ_CHECK(pub.ok());
    x.privText = common::base64::Encode(raw);
    x.pubText = common::base64::Encode(pub.value);
    x.priv = std::move(key.value);
    x.pub = std::move(pub.value);
    return x;
  }();
  return r;
}

}  // namespace fuzz
