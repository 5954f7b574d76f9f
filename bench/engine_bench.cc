// Benchmarks of the check-agent paths. Run: build/bench/engine_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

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
