/*
 * Checks the JSON form of AttestResponse. Optional members appear only once set, a fully set
 * record reads back to the same instant and bytes, and renewUntil accepts null but not a number.
 */
#include "attest/release.h"

#include <gtest/gtest.h>

#include <string>

#include "common/json_decode.h"
#include "common/json_write.h"
#include "common/timestamp.h"

namespace attest {
namespace {


TEST(AttestResponseJSON, WritesOnlyWhatIsSetAndReadsBack) {
  AttestResponse r;
  r.ReleaseID = "rel-1";
  r.Sealed = Envelope{Bytes(1, 1), Bytes(), Bytes()};
  // With only the required fields set, the optional members are left out, while the envelope's
  // empty byte fields are still written as "".
  EXPECT_EQ(common::json::WriteText(r, common::json::Writer::Style::kCompact),
            "{\"releaseId\":\"rel-1\",\"sealed\":{\"ephemeralPub\":\"AQ==\",\"nonce\":\"\",\"ciphertext\":\"\"}}\n");

  r.RenewalID = "ren";
  common::Result<common::Timestamp> t = common::ParseTimestamp("2026-12-16T08:46:33.120+01:30");
  ASSERT_TRUE(t.ok()) << t.err.Message();
  r.RenewUntil = t.value;
  r.Signature = Bytes{0xff};
  std::string text = common::json::WriteText(r, common::json::Writer::Style::kCompact);
  // The fraction ".120" is written as ".12" because String trims trailing zeros; the +01:30 offset
  // is kept as written.
  EXPECT_EQ(text,
            "{\"releaseId\":\"rel-1\",\"sealed\":{\"ephemeralPub\":\"AQ==\",\"nonce\":\"\",\"ciphertext\":\"\"},"
            "\"renewalId\":\"ren\",\"renewUntil\":\"2026-12-16T08:46:33.12+01:30\",\"signature\":\"/w==\"}\n");
  AttestResponse back;
  ASSERT_FALSE(common::json::ReadText(text, &back));
  // Unix compares the instant; String also checks that the offset survives the round trip.
  EXPECT_EQ(back.RenewUntil.Unix(), t.value.Unix());
  EXPECT_EQ(back.RenewUntil.String(), "2026-12-16T08:46:33.12+01:30");
  EXPECT_EQ(back.Signature, r.Signature);

  AttestResponse withNull;
  // null leaves RenewUntil untouched, so it stays zero; a JSON number is refused, and ReadText
  // returns that error.
  ASSERT_FALSE(common::json::ReadText("{\"renewUntil\":null}", &withNull));
  EXPECT_TRUE(withNull.RenewUntil.IsZero());
  EXPECT_TRUE(common::json::ReadText("{\"renewUntil\":20261216}", &withNull));
}

}  // namespace
}  // namespace attest
