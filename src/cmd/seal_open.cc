// The seal and open commands: key material and input in, an envelope or the
// opened message out.
#include "cmd/seal_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>

#include "attest/seal.h"
#include "cmd/handlers.h"
#include "common/base64.h"
#include "common/format.h"
#include "common/fs.h"
#include "common/json_decode.h"
#include "common/json_write.h"
#include "common/text.h"

namespace cli {

namespace {

// A growing byte buffer for key text that wipes every buffer it gives up,
// and its own storage when it goes away.
class KeyText {
 public:
  KeyText() = default;
  KeyText(const KeyText&) = delete;
  KeyText& operator=(const KeyText&) = delete;
  ~KeyText() { OPENSSL_cleanse(buf_.data(), buf_.size()); }

  std::string_view view() const { return std::string_view(buf_.data(), len_); }

  // Reads the whole file at `path`; false when it cannot be opened or read.
  bool ReadFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (buf_.empty()) buf_.resize(256);
    while (true) {
      if (len_ == buf_.size()) {
        std::vector<char> bigger(buf_.size() * 2);
        std::memcpy(bigger.data(), buf_.data(), len_);
        OPENSSL_cleanse(buf_.data(), buf_.size());
        buf_.swap(bigger);
      }
      ssize_t n = ::read(fd, buf_.data() + len_, buf_.size() - len_);
      if (n < 0) {
        if (errno == EINTR) continue;
        ::close(fd);
        return false;
      }
      if (n == 0) break;
      len_ += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return true;
  }

 private:
  std::vector<char> buf_;
  std::size_t len_ = 0;
};

// Writes `data` to `out` and flushes it; a failure names standard output.
common::Error writeOutput(std::ostream& out, std::string_view data) {
  errno = 0;
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.flush();
  if (!out) return common::fs::PathError("write", "standard output", errno != 0 ? errno : EIO);
  return common::Error();
}

}  // namespace

common::Result<std::vector<std::uint8_t>> readKeyMaterial(const std::string& value) {
  if (value.empty()) return usageError("key required");
  KeyText file;
  // Any failure to read the file (missing, a directory, no permission) means
  // the value is the key text itself.
  std::string_view text = file.ReadFile(value) ? file.view() : std::string_view(value);
  std::vector<std::uint8_t> key;
  if (common::Error e = common::base64::Decode(common::TrimSpace(text), &key)) return e;
  return common::Result<std::vector<std::uint8_t>>(std::move(key));
}

common::Result<std::string> readInput(const std::string& in, std::istream& stdinStream) {
  if (in != "-" && !in.empty()) return common::fs::ReadFile(in);
  std::string data;
  char buf[65536];
  while (data.size() < kMaxStdinInput && stdinStream) {
    std::size_t want = std::min(sizeof buf, kMaxStdinInput - data.size());
    stdinStream.read(buf, static_cast<std::streamsize>(want));
    data.append(buf, static_cast<std::size_t>(stdinStream.gcount()));
  }
  if (stdinStream.bad()) return common::fs::PathError("read", "standard input", errno != 0 ? errno : EIO);
  return data;
}

common::Result<attest::PrivateKey> parseRecipientKey(std::vector<std::uint8_t>* keyBytes) {
  common::Result<attest::PrivateKey> key = attest::ParsePrivateKey(*keyBytes);
  attest::Zero(*keyBytes);
  return key;
}

common::Error seal(const std::string& pub, const std::string& aad, const std::string& in, std::istream& stdinStream,
                   std::ostream& out) {
  // The key comes first, so that a missing key is reported before any input is read.
  common::Result<std::vector<std::uint8_t>> key = readKeyMaterial(pub);
  if (!key.ok()) return key.err;
  common::Result<std::string> message = readInput(in, stdinStream);
  if (!message.ok()) return message.err;
  common::Result<attest::Envelope> env = attest::Seal(key.value, attest::AsBytes(message.value), attest::AsBytes(aad));
  if (!env.ok()) return env.err;
  return writeOutput(out, common::json::Marshal(env.value, common::json::Writer::Style::kCompact));
}

common::Error open(const std::string& priv, const std::string& aad, const std::string& in, std::istream& stdinStream,
                   std::ostream& out) {
  common::Result<std::vector<std::uint8_t>> keyBytes = readKeyMaterial(priv);
  if (!keyBytes.ok()) return keyBytes.err;
  common::Result<attest::PrivateKey> key = parseRecipientKey(&keyBytes.value);
  if (!key.ok()) return key.err;

  common::Result<std::string> input = readInput(in, stdinStream);
  if (!input.ok()) return input.err;
  attest::Envelope env;
  if (common::Error e = common::json::Unmarshal(input.value, &env)) return common::Errorf("envelope: %w", e);
  if (env.Ciphertext.empty()) {
    // Not a bare envelope: perhaps a release record that carries one.
    attest::AttestResponse resp;
    if (!common::json::Unmarshal(input.value, &resp) && !resp.Sealed.Ciphertext.empty()) env = std::move(resp.Sealed);
  }

  common::Result<attest::Bytes> message = attest::Open(key.value, attest::AsBytes(aad), env);
  if (!message.ok()) return message.err;
  common::Error err = writeOutput(
      out, std::string_view(reinterpret_cast<const char*>(message.value.data()), message.value.size()));
  attest::Zero(message.value);
  return err;
}

}  // namespace cli
