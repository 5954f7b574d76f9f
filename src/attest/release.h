// The release record: what a release service answers, with the sealed
// envelope it may carry.
#pragma once

#include <string>

#include "attest/envelope.h"
#include "common/json_decode.h"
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
    v("renewUntil", s.RenewUntil, common::json::kOmitZero);
    v("signature", s.Signature, common::json::kOmitEmpty);
  }
};

}  // namespace attest
