/*
 * Tests the envelope's JSON text in pieces against the record writer and the general reader. The
 * writer test builds the text from Head, Body pieces and Tail for ciphertexts of 0 to 9 bytes
 * under several cut patterns and demands the exact text WriteText gives. The reader test reads
 * each case with ReadEnvelopeText for the expected outcome and with EnvelopeReader under many
 * splits; the piece reader must accept exactly the plain cases and, where both read, agree on all
 * three members. A last test decodes a large ciphertext fed in many small pieces.
 */
#include "attest/envelope_stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "attest/test_vectors.h"
#include "common/base64.h"
#include "common/json_write.h"

namespace attest {
namespace {

using namespace attest::testing;

std::string B64(std::string_view bytes) { return common::base64::Encode(bytes); }

// The text the record writer gives for an envelope, for every way of cutting
// its ciphertext into pieces.
TEST(EnvelopeWriter, WritesTheRecordWritersTextForAnyPieces) {
  const Bytes eph(32, 0x79), nonce(12, 0xa0);
  // Each list gives the sizes of the first pieces; a size is clipped to what is left and the rest
  // goes in one last piece. For 9 bytes and {4, 1, 5} the pieces are 4, 1, 4 and 0: the first
  // writes one group and holds one byte, the second holds two, the third completes a group and
  // writes one more.
  std::vector<std::size_t> cuts[] = {{}, {1}, {2}, {3}, {1, 1}, {2, 2}, {4, 1, 5}, {0, 3, 0}};
  for (std::size_t size = 0; size <= 9; ++size) {
    Bytes ct(size);
    for (std::size_t i = 0; i < size; ++i) ct[i] = static_cast<std::uint8_t>(0xF0 + i);
    const std::string want =
        common::json::WriteText(Envelope{eph, nonce, ct}, common::json::Writer::Style::kCompact);
    for (const auto& cut : cuts) {
      SCOPED_TRACE(::testing::Message() << size << " bytes, first pieces " << ::testing::PrintToString(cut));
      EnvelopeWriter w;
      std::string text = EnvelopeWriter::Head(eph, nonce);
      std::size_t at = 0;
      auto piece = [&](std::size_t n) {
        const std::size_t before = text.size();
        // Room is grown by BodyRoom(n) and then cut back to the end Body returns; BodyRoom(4) is 8
        // characters, enough for two held bytes plus four new ones.
        text.resize(before + EnvelopeWriter::BodyRoom(n));
        text.resize(static_cast<std::size_t>(w.Body(ByteView(ct).subspan(at, n), text.data() + before) - text.data()));
        at += n;
      };
      for (std::size_t n : cut) piece(std::min(n, size - at));
      piece(size - at);
      text += w.Tail();
      EXPECT_EQ(text, want);
    }
  }
}

// The general reader's outcome: the envelope, or nothing when it refuses the text.
std::optional<Envelope> generalRead(std::string text) {
  common::Result<Envelope> r = ReadEnvelopeText(&text);
  if (!r.ok()) return std::nullopt;
  return r.value;
}

// Reads `text` in the pieces that `cuts` (ascending offsets) mark.
std::optional<Envelope> pieceRead(std::string_view text, const std::vector<std::size_t>& cuts) {
  // The whole text's length is the size hint, so the reader can reserve the ciphertext's room
  // once.
  EnvelopeReader reader(text.size());
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    if (!reader.Feed(text.substr(at, cut - at))) return std::nullopt;
    at = cut;
  }
  Envelope env;
  // The last piece is the remainder, possibly empty; a decline in Feed or Finish gives nullopt.
  if (!reader.Feed(text.substr(at)) || !reader.Finish(&env)) return std::nullopt;
  return env;
}

void expectSame(const Envelope& a, const Envelope& b) {
  EXPECT_EQ(a.EphemeralPub, b.EphemeralPub);
  EXPECT_EQ(a.Nonce, b.Nonce);
  EXPECT_EQ(a.Ciphertext, b.Ciphertext);
}

// Whatever the reader accepts, in whatever pieces, it reads as the general
// reader does; what it must accept (the plain forms) it accepts in any
// pieces, and the rest it declines, so that the general reader decides.
TEST(EnvelopeReader, AgreesWithTheGeneralReaderInAnyPieces) {
  // 32 and 12 bytes give 44 and 16 base64 characters; the 33-byte ciphertext gives 44 characters
  // with no padding.
  const std::string eph = B64(std::string(32, 'e')), nonce = B64(std::string(12, 'n'));
  const std::string ct = B64("ciphertext and tag, 33 bytes long");
  const std::string bare = R"({"ephemeralPub":")" + eph + R"(","nonce":")" + nonce + R"(","ciphertext":")" + ct + R"("})";
  // The nested envelope carries a different, 2-byte ciphertext, so a test can tell which envelope
  // was chosen.
  const std::string inner = R"({"ephemeralPub":")" + eph + R"(","nonce":")" + nonce + R"(","ciphertext":")" + B64("xy") + R"("})";
  struct Case {
    std::string name, text;
    bool plain;  // the reader must accept it
  } cases[] = {
      {"the writer's form", bare + "\n", true},
      {"white space everywhere", " \t\r\n{ \"nonce\" :\n\"" + nonce + "\" , \"ciphertext\"\t:\"" + ct + "\" }\r\n ", true},
      {"keys in other case", R"({"EPHEMERALPUB":")" + eph + R"(","Nonce":")" + nonce + R"(","cipherText":")" + ct + R"("})", true},
      {"a later member wins", R"({"ciphertext":")" + ct + R"(","Ciphertext":")" + B64("later") + R"("})", true},
      {"null empties a member", R"({"ciphertext":")" + ct + R"(","ciphertext":null,"nonce":")" + nonce + R"("})", true},
      {"unknown members", R"({"x":"anything at all","ciphertext":")" + ct + R"(","y":null})", true},
      {"empty object", "{}", true},
      {"empty strings", R"({"ciphertext":"","nonce":""})", true},
      {"long unknown key", "{\"" + std::string(200, 'k') + "\":\"v\"}", true},
      {"release record", R"({"releaseId":"r-1","sealed":)" + inner + R"(,"renewUntil":"2026-01-02T03:04:05.5+01:00","signature":")" + B64("sig") + R"("})", true},
      {"record's envelope merged from two members", R"({"sealed":{"ciphertext":")" + ct + R"("},"sealed":{"nonce":")" + nonce + R"("},"sealed":null})", true},
      {"bare ciphertext wins over the record's", R"({"ciphertext":")" + ct + R"(","sealed":)" + inner + "}", true},
      {"record with a bad time is not used", R"({"sealed":)" + inner + R"(,"renewUntil":"yesterday"})", true},
      {"record whose sealed member is a string", R"({"sealed":"x","sealed":)" + inner + "}", true},
      {"record's envelope without ciphertext", R"({"nonce":")" + nonce + R"(","sealed":{"nonce":")" + B64("other") + R"("}})", true},
      // Left to the general reader.
      {"empty text", "", false},
      {"only white space", " \n", false},
      {"truncated in a key", R"({"cipher)", false},
      {"truncated in the ciphertext", R"({"ciphertext":")" + ct.substr(0, 20), false},
      {"truncated after the ciphertext", R"({"ciphertext":")" + ct + "\"", false},
      {"text after the object", bare + "{}", false},
      {"NUL after the object", bare + std::string(1, '\0'), false},
      {"comma before the end", R"({"nonce":")" + nonce + R"(",})", false},
      {"ciphertext not base64", R"({"ciphertext":"AAA"})", false},
      {"ciphertext with a line break escape", R"({"ciphertext":"AAAA\nAAAA"})", false},
      {"escape in an unknown member", R"({"x":"a\"b","ciphertext":")" + ct + R"("})", false},
      {"number member", R"({"nonce":12})", false},
      {"nested object under an unknown key", R"({"x":{},"ciphertext":")" + ct + R"("})", false},
      {"ciphertext as an object", R"({"ciphertext":{}})", false},
      {"array", "[1]", false},
      {"null document", "null", false},
      {"bad base64 in the record's signature", R"({"sealed":)" + inner + R"(,"signature":"@@@@"})", false},
      {"non-ASCII in a key", "{\"n\xc3\xb6nce\":\"\"}", false},
      {"misspelt null", R"({"nonce":nul})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Envelope> want = generalRead(c.text);
    if (c.plain) {
      // A plain form must be readable by the general reader too, or there is nothing to compare
      // against.
      ASSERT_TRUE(want.has_value()) << "the general reader refuses a plain form";
    }
    std::vector<std::vector<std::size_t>> splits = {{}};
    // Splits are: unsplit, one cut at every offset from 0 to the end (so empty first and last
    // pieces occur), and one byte per piece; a 5-character text gets 8 splits.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) splits.push_back({cut});
    std::vector<std::size_t> bytewise;
    for (std::size_t cut = 1; cut < c.text.size(); ++cut) bytewise.push_back(cut);
    splits.push_back(bytewise);
    for (const auto& cuts : splits) {
      SCOPED_TRACE(::testing::PrintToString(cuts));
      const std::optional<Envelope> got = pieceRead(c.text, cuts);
      // Acceptance must match the plain flag exactly; members are compared only when both readers
      // give an envelope.
      EXPECT_EQ(got.has_value(), c.plain);
      if (got && want) {
        expectSame(*got, *want);
      }
    }
  }
}

// A ciphertext that runs across many pieces is decoded once, into room made
// for the whole text.
TEST(EnvelopeReader, LargeCiphertextAcrossPieces) {
  std::string bytes(300000, '\0');
  // 131 is odd, so every 256 consecutive bytes take all 256 values.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  // 300000 bytes give 400000 base64 characters, and the whole text is 400018 characters long.
  const std::string text = R"({"ciphertext":")" + B64(bytes) + "\"}\n";
  std::vector<std::size_t> cuts;
  // Cuts every 4093 characters give 98 pieces; 4093 is a multiple of neither 3 nor 4, so the cuts
  // fall inside base64 groups.
  for (std::size_t cut = 4093; cut < text.size(); cut += 4093) cuts.push_back(cut);
  const std::optional<Envelope> got = pieceRead(text, cuts);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(std::string(got->Ciphertext.begin(), got->Ciphertext.end()), bytes);
}

}  // namespace
}  // namespace attest
