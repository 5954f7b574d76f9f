// Image references and the image check. A reference that reads is written
// back in its full form (registry, repository, tag, digest), which must read
// as the same reference.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "samples.h"
#include "sovereignty/image.h"
#include "sovereignty/policy.h"

namespace {

std::string fullForm(const sovereignty::ImageRef& r) {
  std::string s = r.Name();
  if (!r.Tag.empty()) s += ":" + r.Tag;
  if (!r.Digest.empty()) s += "@" + r.Digest;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view ref = fuzz::AsText(data, size);
  for (const sovereignty::Violation& v : sovereignty::CheckImage(fuzz::StrictPolicy(), ref)) {
    FUZZ_CHECK(v.Field == "image" && !v.Message.empty());
  }
  common::Result<sovereignty::ImageRef> parsed = sovereignty::ParseImage(ref);
  std::vector<sovereignty::Violation> open = sovereignty::CheckImage(sovereignty::Policy{}, ref);
  if (!parsed.ok()) {
    FUZZ_CHECK(open.size() == 1 && open.front().Code == "invalid-image");
    return 0;
  }
  const sovereignty::ImageRef& r = parsed.value;
  FUZZ_CHECK(!r.Registry.empty() && !r.Repository.empty());
  FUZZ_CHECK(r.Name() == r.Registry + "/" + r.Repository);
  common::Result<sovereignty::ImageRef> again = sovereignty::ParseImage(fullForm(r));
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again.value.Registry == r.Registry && again.value.Repository == r.Repository &&
             again.value.Tag == r.Tag && again.value.Digest == r.Digest);
  return 0;
}
