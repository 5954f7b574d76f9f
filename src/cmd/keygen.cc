// The key-generation commands: fresh key pairs written to new files.
#include <cstring>
#include <string>
#include <string_view>

#include "attest/keys.h"
#include "attest/sample.h"
#include "cmd/handlers.h"
#include "common/base64.h"
#include "common/format.h"
#include "common/fs.h"
#include "common/secret.h"

namespace cli {

namespace {

constexpr unsigned kPrivatePerm = 0600;
constexpr unsigned kPublicPerm = 0644;

}  // namespace

common::Error devKeygen(const std::string& outDir, std::ostream& out) {
  common::Result<attest::DevKey> key = attest::GenerateDevKey();
  common::WipeOnExit wipe{&key.value.PrivatePEM};
  if (!key.ok()) return key.err;
  const std::string keyPath = common::fs::Join(outDir, "sample-dev.key");
  const std::string pubPath = common::fs::Join(outDir, "sample-dev.pub");
  if (common::Error e = common::fs::WriteExcl(keyPath, key.value.PrivatePEM, kPrivatePerm)) return e;
  if (common::Error e = common::fs::WriteExcl(pubPath, key.value.PublicPEM, kPublicPerm)) return e;
  return common::fs::WriteOutput(out, common::Sprintf("wrote %s and %s\n"
                                        "WARNING: the sample verifier is DEV ONLY; anyone with this key can forge "
                                        "attestation.\n",
                                        keyPath, pubPath));
}

common::Error x25519Keygen(const std::string& outDir, std::ostream& out) {
  common::Result<attest::PrivateKey> key = attest::GenerateKey();
  if (!key.ok()) return key.err;
  attest::Key32 priv;
  if (common::Error e = attest::PrivateKeyBytes(key.value, &priv)) return e;
  common::Result<attest::Bytes> pub = attest::PublicKeyOf(key.value);
  if (!pub.ok()) return pub.err;

  // 44 base64 characters and a line feed, in a buffer that is wiped.
  common::SecretBytes<45> privText;
  {
    std::string b64 = common::base64::Encode(
        std::string_view(reinterpret_cast<const char*>(priv.data()), priv.size()));
    std::memcpy(privText.data(), b64.data(), b64.size());
    privText.data()[44] = '\n';
    common::Wipe(b64.data(), b64.size());
  }
  const std::string pubText = common::base64::Encode(pub.value) + "\n";

  const std::string keyPath = common::fs::Join(outDir, "recipient.key");
  const std::string pubPath = common::fs::Join(outDir, "recipient.pub");
  if (common::Error e = common::fs::WriteExcl(
          keyPath, std::string_view(reinterpret_cast<const char*>(privText.data()), privText.size()), kPrivatePerm)) {
    return e;
  }
  if (common::Error e = common::fs::WriteExcl(pubPath, pubText, kPublicPerm)) return e;
  return common::fs::WriteOutput(out, common::Sprintf("wrote %s and %s\n", keyPath, pubPath));
}

}  // namespace cli
