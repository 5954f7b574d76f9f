/*
 * Writes an AttestResponse as a JSON object: releaseId and sealed always, and renewalId,
 * renewUntil and signature only when they are set, matching the omit flags in Fields.
 */
#include "attest/release.h"

namespace attest {

void WriteJSON(common::json::Writer& w, const AttestResponse& r) {
  w.BeginObject();
  w.Key("releaseId");
  common::json::Write(w, r.ReleaseID);
  w.Key("sealed");
  common::json::Write(w, r.Sealed);
  if (!r.RenewalID.empty()) {
    w.Key("renewalId");
    common::json::Write(w, r.RenewalID);
  }
  if (!r.RenewUntil.IsZero()) {
    w.Key("renewUntil");
    WriteJSON(w, r.RenewUntil);
  }
  if (!r.Signature.empty()) {
    w.Key("signature");
    common::json::Write(w, r.Signature);
  }
  w.EndObject();
}

}  // namespace attest
