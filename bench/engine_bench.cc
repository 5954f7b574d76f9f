// Benchmarks of the check-agent paths. Run: build/bench/engine_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/fs.h"
#include "common/json.h"
#include "policyload/policyload.h"
#include "sovereignty/agent.h"
#include "sovereignty/crdadapter/adapter.h"
#include "sovereignty/crdadapter/decode.h"
#include "yaml/yaml.h"

namespace {

std::string Read(const std::string& path) {
  auto r = common::fs::ReadFile(path);
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.err.Message().c_str());
    std::exit(1);
  }
  return r.value;
}

std::string Example(const char* name) { return Read(std::string(TOLVIN_SOURCE_DIR) + "/examples/" + name); }

const std::string kManifest = "/manifests/metallb/metallb/config/manifests/metallb-native.yaml";

// The large manifest comes from the public test data, which a clone of the
// project alone does not have: those benchmarks are then skipped, not failed.
bool HaveTestData(benchmark::State& state) {
  if (common::fs::Exists(TOLVIN_TESTDATA_DIR)) return true;
  state.SkipWithError((std::string("public test data not found: ") + TOLVIN_TESTDATA_DIR).c_str());
  return false;
}

void BM_ParsePolicy(benchmark::State& state) {
  const std::string doc = Example("policy.json");
  for (auto _ : state) benchmark::DoNotOptimize(sovereignty::ParsePolicy(doc));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ParsePolicy);

void BM_LoadResourcePolicy(benchmark::State& state) {
  const std::string doc = Example("sovereignty-policy.yaml");
  for (auto _ : state) benchmark::DoNotOptimize(crdadapter::LoadPolicy(doc));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_LoadResourcePolicy);

// An agent with many endpoints against a policy with host patterns and prefixes.
void BM_CheckAgent(benchmark::State& state) {
  auto policy = sovereignty::ParsePolicy(Example("policy.json"));
  sovereignty::AgentSpecLite agent;
  agent.Image = "registry.eu.example.com/agents/planner@sha256:" + std::string(64, 'a');
  agent.ModelEndpoint = "https://llm.eu.example.com/v1";
  for (int i = 0; i < state.range(0); ++i) {
    agent.ToolURLs.push_back("https://t" + std::to_string(i) + ".tools.eu.example.com/mcp");
    agent.ModelFallbacks.push_back("http://10.1.2." + std::to_string(i % 250) + ":8080/v1");
  }
  agent.TierJurisdiction = "EU-DE";
  for (auto _ : state) benchmark::DoNotOptimize(sovereignty::CheckAgent(policy.value, agent));
  state.SetItemsProcessed(state.iterations() * (2 * state.range(0) + 2));
}
BENCHMARK(BM_CheckAgent)->Arg(1)->Arg(64);

// The checks of check-agent on its large inputs (bench/check_agent_inputs.py),
// reading left out. An Agent resource whose N tools a one-host policy
// refuses: every tool a finding, reported under the tool's name.
void BM_CheckRefusedTools(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  sovereignty::Policy policy;
  policy.AllowedEgressHosts = std::vector<std::string>{"llm.example"};
  v1alpha1::AgentSpec agent;
  agent.Image = "registry.example/agent:1";
  agent.Tools.emplace();
  for (int i = 0; i < n; ++i) {
    v1alpha1::ToolSpec t;
    t.Name = "tool-" + std::to_string(i);
    t.UpstreamURL = "https://refused-" + std::to_string(i) + ".example/mcp";
    agent.Tools->push_back(std::move(t));
  }
  for (auto _ : state) benchmark::DoNotOptimize(crdadapter::Check(policy, agent, nullptr));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CheckRefusedTools)->Arg(100000)->Unit(benchmark::kMillisecond);

// A flat agent of N URLs (host names and addresses, most admitted) under a
// policy of N host patterns and N prefixes; the policy's index is made in
// every iteration, as every run of the tool makes it once.
void BM_CheckFlatAgentLargePolicy(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto ip = [](int i) {
    return "10." + std::to_string((i >> 16) & 255) + "." + std::to_string((i >> 8) & 255) + "." +
           std::to_string(i & 255);
  };
  sovereignty::Policy policy;
  policy.AllowedEgressHosts.emplace();
  policy.AllowedEgressCIDRs.emplace();
  sovereignty::AgentSpecLite agent;
  agent.Image = "registry.example/agent:1";
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    policy.AllowedEgressHosts->push_back(i % 2 == 0 ? "api-" + k + ".tools.example" : "*.d" + k + ".example");
    policy.AllowedEgressCIDRs->push_back(ip(i * 4) + "/30");
    agent.ToolURLs.push_back(i % 3 == 0   ? "http://" + ip(i * 4 + 1) + ":8080/v1"
                             : i % 2 == 0 ? "https://api-" + k + ".tools.example/mcp"
                                          : "https://x.d" + k + ".example/mcp");
  }
  for (auto _ : state) benchmark::DoNotOptimize(sovereignty::CheckAgent(policy, agent));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CheckFlatAgentLargePolicy)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DecodeAgentFile(benchmark::State& state) {
  const std::string doc = Example("agent.yaml");
  for (auto _ : state) benchmark::DoNotOptimize(crdadapter::Decode(doc));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_DecodeAgentFile);

// A large real manifest: split, converted to JSON and decoded (every kind is
// foreign, so this measures reading, not the strict decoding).
void BM_DecodeLargeManifest(benchmark::State& state) {
  if (!HaveTestData(state)) return;
  const std::string doc = Read(TOLVIN_TESTDATA_DIR + kManifest);
  for (auto _ : state) benchmark::DoNotOptimize(crdadapter::Decode(doc));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_DecodeLargeManifest);

void BM_SplitLargeManifest(benchmark::State& state) {
  if (!HaveTestData(state)) return;
  const std::string doc = Read(TOLVIN_TESTDATA_DIR + kManifest);
  for (auto _ : state) benchmark::DoNotOptimize(policyload::SplitYAML(doc));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_SplitLargeManifest);

}  // namespace

BENCHMARK_MAIN();
