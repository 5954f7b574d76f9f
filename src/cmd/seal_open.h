// The pieces of the seal and open commands that tests exercise on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "attest/keys.h"
#include "common/error.h"

namespace cli {

// Standard input is read up to this many bytes; the rest is left unread.
inline constexpr std::size_t kMaxStdinInput = 16u << 20;

// A key file holds 45 bytes; anything beyond this is not a key file.
inline constexpr std::size_t kMaxKeyFile = std::size_t{64} << 10;

// open reads a named file of at most this many bytes: the JSON reader holds
// the length of a string in 32 bits, so no longer text is an envelope it
// can read, and a file that claims more is refused before anything is set
// aside for it.
inline constexpr std::size_t kMaxEnvelopeFile = std::size_t{4} << 30;

// Key material is the path of a file holding the key text, or else the key
// text itself: padded standard base64, surrounding white space ignored.
// An empty value is a usage error ("key required"); a file larger than
// kMaxKeyFile is refused.
common::Result<std::vector<std::uint8_t>> readKeyMaterial(const std::string& value);

// The input of `in`: standard input (at most `stdinLimit` bytes; the
// commands always use kMaxStdinInput) for "-" or "", otherwise the named file
// read whole, up to kMaxEnvelopeFile. seal reads the same input in pieces,
// with the same limit for standard input and the same errors, but a named
// file to its end, however long.
common::Result<std::string> readInput(const std::string& in, std::istream& stdinStream,
                                      std::size_t stdinLimit = kMaxStdinInput);

// Parses decoded private key bytes as an X25519 private key, then wipes the
// bytes, whether or not they parsed.
common::Result<attest::PrivateKey> parseRecipientKey(std::vector<std::uint8_t>* keyBytes);

}  // namespace cli
