// The release record: what a release service answers, with the sealed
// envelope it may carry.
#pragma once

#include <string>

#include "attest/envelope.h"
#include "common/json_decode.h"
#include "common/json_write.h"
#include "common/timestamp.h"

namespace attest {

struct AttestResponse {
  std::string ReleaseID;
  Envelope Sealed;
  std::string RenewalID;
  common::Timestamp RenewUntil;
  Bytes Signature;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("releaseId", s.ReleaseID);
    v("sealed", s.Sealed);
    v("renewalId", s.RenewalID, common::json::kOmitEmpty);
    v("renewUntil", s.RenewUntil);
    v("signature", s.Signature, common::json::kOmitEmpty);
  }
};
// The writer leaves "renewUntil" out at the zero point in time, which the
// generic omit-empty rule cannot tell; hence a writer of its own.
void WriteJSON(common::json::Writer& w, const AttestResponse& r);

}  // namespace attest
