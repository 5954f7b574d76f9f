// decode_check: reads resource files the way the tool reads them and prints,
// for each document, one JSON line with its kind, its JSON form after the
// YAML conversion, and the outcome of the strict decoding:
//   {"file":F,"doc":N,"kind":K,"json":V,"decoded":B,"error":E}
// "decoded" is false for kinds outside the group. SovereigntyPolicy, Agent
// and TrustTier go through the tool's own resource decoding; the other kinds
// of the group, which the tool only counts, are decoded into their records
// by the same strict rules. A SovereigntyPolicy also has "policy": the
// outcome of the policy reading that check-image and check-url apply to a
// policy wrapped under "spec" (null, or the error). A file named "-" is
// standard input.
#include <cstdio>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <fstream>
#include <string>

#include "common/json.h"
#include "common/json_decode.h"
#include "common/json_write.h"
#include "policyload/policyload.h"
#include "sovereignty/crdadapter/decode.h"
#include "sovereignty/policy.h"
#include "v1alpha1/v1alpha1.h"
#include "yaml/yaml.h"

namespace {

namespace json = common::json;
using Check = std::function<std::string(const std::string& doc, const json::Value& v)>;

// The tool's own path: the whole document through the resource decoding.
std::string ThroughTheTool(const std::string& doc, const json::Value&) {
  common::Result<crdadapter::Objects> r = crdadapter::Decode(doc);
  return r.ok() ? "" : r.err.Message();
}

// Strict decoding into the kind's record: unknown keys fail, scalars given
// to text members become text.
template <class T>
std::string Strict(const std::string&, const json::Value& v) {
  T out;
  json::Decoder d({.strict = true, .scalars_as_text = true});
  common::Error e = d.Decode(v, &out);
  return e ? e.Message() : "";
}

const std::map<std::string, Check>& Checks() {
  static const std::map<std::string, Check> checks = [] {
#define TOLVIN_DECODE_CHECK_STRICT(KIND) {#KIND, Strict<v1alpha1::KIND>},
    std::map<std::string, Check> m = {TOLVIN_V1ALPHA1_KINDS(TOLVIN_DECODE_CHECK_STRICT)};
#undef TOLVIN_DECODE_CHECK_STRICT
    // The kinds the tool itself decodes.
    for (const char* kind : {"SovereigntyPolicy", "Agent", "TrustTier"}) m[kind] = ThroughTheTool;
    return m;
  }();
  return checks;
}

std::string Quote(std::string_view s) {
  std::string out;
  json::AppendString(&out, s);
  return out;
}

void Report(const std::string& file, const std::string& text) {
  const std::vector<std::string_view> docs = policyload::SplitYAML(text);
  for (std::size_t i = 0; i < docs.size(); ++i) {
    std::string line = "{\"file\":" + Quote(file) + ",\"doc\":" + std::to_string(i + 1);
    common::Result<std::string> converted = yaml::ToJSON(docs[i]);
    json::Value v;
    common::Error e = converted.ok() ? json::Parse(converted.value, json::Trailing::kWhiteSpaceOnly, &v) : converted.err;
    if (e) {
      std::cout << line << ",\"decoded\":true,\"error\":" << Quote(e.Message()) << "}\n";
      continue;
    }
    std::string kind;
    const json::Value* k = v.IsObject() ? json::FindMember(v, "kind") : nullptr;
    if (k && k->IsString()) kind = k->text;
    auto check = Checks().find(kind);
    // A kind that is no text fails the tool's first look at the document.
    if (k && !k->IsString() && !k->IsNull()) check = Checks().find("Agent");
    line += ",\"kind\":" + Quote(kind) + ",\"json\":" + json::Compact(v);
    if (check == Checks().end()) {
      line += ",\"decoded\":false,\"error\":null}";
    } else {
      const std::string err = check->second(std::string(docs[i]), v);
      line += ",\"decoded\":true,\"error\":" + (err.empty() ? std::string("null") : Quote(err));
      if (kind == "SovereigntyPolicy") {
        common::Result<sovereignty::Policy> policy = sovereignty::ParsePolicy(v);
        line += ",\"policy\":" + (policy.ok() ? std::string("null") : Quote(policy.err.Message()));
      }
      line += "}";
    }
    std::cout << line << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    std::ostringstream text;
    if (name == "-") {
      text << std::cin.rdbuf();
    } else {
      std::ifstream in(name, std::ios::binary);
      if (!in) {
        std::cerr << "decode_check: cannot read " << name << "\n";
        return 1;
      }
      text << in.rdbuf();
    }
    Report(name, text.str());
  }
  return 0;
}
