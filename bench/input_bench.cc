// Benchmarks of the input path: host and address matching as the policy and
// the agent grow together (with a complexity fit), and hostile YAML that
// must end quickly. Run: build/bench/input_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "sovereignty/agent.h"
#include "sovereignty/crdadapter/decode.h"
#include "yaml/yaml.h"

namespace {

std::string dotted(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xff) + "." + std::to_string((a >> 8) & 0xff) +
         "." + std::to_string(a & 0xff);
}

// N host patterns (exact names, "*.domain" patterns and a few globs) and N
// tool URLs, of which a quarter is refused. The index is built in every
// iteration, as each run of the tool builds it once.
void BM_HostMatching(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  sovereignty::Policy policy;
  policy.AllowedEgressHosts.emplace();
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    policy.AllowedEgressHosts->push_back(i % 2 == 0 ? "api-" + k + ".tools.example" : "*.d" + k + ".example");
  }
  for (const char* glob : {"mcp-?.glob.example", "edge-[0-9]*.glob.example", "z*.glob.example"}) {
    policy.AllowedEgressHosts->push_back(glob);
  }
  sovereignty::AgentSpecLite agent;
  agent.Image = "registry.example/agent:1";
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    switch (i % 4) {
      case 0: agent.ToolURLs.push_back("https://API-" + k + ".tools.example/mcp"); break;
      case 1: agent.ToolURLs.push_back("https://x.y.d" + k + ".example/mcp"); break;
      case 2: agent.ToolURLs.push_back("https://edge-" + k + ".glob.example/"); break;
      default: agent.ToolURLs.push_back("https://refused-" + k + ".example/"); break;
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(sovereignty::CheckAgent(policy, agent));
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HostMatching)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

// N prefixes of lengths 16 to 32 and N address URLs, a quarter refused.
void BM_CIDRMatching(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  sovereignty::Policy policy;
  policy.AllowedEgressCIDRs.emplace();
  std::uint32_t x = 12345;
  auto next = [&x] { return x = x * 1664525u + 1013904223u; };
  for (int i = 0; i < n; ++i) {
    const int bits = 16 + static_cast<int>(next() % 17);
    policy.AllowedEgressCIDRs->push_back(dotted(0x0a000000u | (next() & 0x00ffffffu)) + "/" + std::to_string(bits));
  }
  policy.AllowedEgressCIDRs->push_back("2001:db8::/32");
  sovereignty::AgentSpecLite agent;
  agent.Image = "registry.example/agent:1";
  for (int i = 0; i < n; ++i) {
    if (i % 8 == 0) {
      agent.ToolURLs.push_back("https://[2001:db8::" + std::to_string(i % 9999) + "]/");
    } else {
      const std::uint32_t net = i % 4 == 3 ? 0xc0a80000u : 0x0a000000u;
      agent.ToolURLs.push_back("http://" + dotted(net | (next() & 0x00ffffffu)) + ":8080/v1");
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(sovereignty::CheckAgent(policy, agent));
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CIDRMatching)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

// Hostile YAML: each ends in an error, in time bounded by its size.
void BM_YAMLDeepNesting(benchmark::State& state) {
  const std::string text(1'000'000, '[');
  for (auto _ : state) benchmark::DoNotOptimize(yaml::ToJSON(text));
}
BENCHMARK(BM_YAMLDeepNesting)->Unit(benchmark::kMillisecond);

void BM_YAMLBillionLaughs(benchmark::State& state) {
  std::string text = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  const char* names = "abcdefghi";
  for (int i = 1; i < 9; ++i) {
    text += std::string(1, names[i]) + ": &" + names[i] + " [";
    for (int k = 0; k < 9; ++k) text += std::string(k ? ", *" : "*") + names[i - 1];
    text += "]\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(yaml::ToJSON(text));
}
BENCHMARK(BM_YAMLBillionLaughs)->Unit(benchmark::kMillisecond);

// 256 documents, each just under the alias-expansion budget by itself: the
// budget is the file's, so decoding stops at the second.
void BM_DecodeDocumentsEachUnderTheBudget(benchmark::State& state) {
  std::string doc = "kind: Blob\na: &a " + std::string(16 << 10, 'x') + "\nb: &b [*a";
  for (int i = 1; i < 64; ++i) doc += ", *a";
  doc += "]\nc: [*b";
  for (int i = 1; i < 29; ++i) doc += ", *b";
  doc += "]\n";
  std::string file;
  for (int i = 0; i < 256; ++i) file += (i ? "---\n" : "") + doc;
  for (auto _ : state) benchmark::DoNotOptimize(crdadapter::Decode(file));
}
BENCHMARK(BM_DecodeDocumentsEachUnderTheBudget)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
