// Agent: one agent deployment, its container, model, tools and limits.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "v1alpha1/meta_types.h"
#include "v1alpha1/shared_types.h"

namespace v1alpha1 {

// An alternative model service used when the primary one is unavailable.
struct ModelFallback {
  std::string Endpoint;
  std::string Name;
  std::string Jurisdiction;
  std::int32_t RequestsPerMinute = 0;
  std::optional<SecretKeyRef> APIKeySecretRef;
  std::string Adapter;
  std::string AdapterMode;
  std::string Region;
  std::string Project;
  std::string APIVersion;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("endpoint", s.Endpoint, kRequired, "URL of the alternative service.");
    v("name", s.Name, kOmitEmpty, "Model name at the alternative service.");
    v("jurisdiction", s.Jurisdiction, kOmitEmpty, "Jurisdiction code of the alternative service.");
    v("requestsPerMinute", s.RequestsPerMinute, kOmitEmpty, "Request rate limit.");
    v("apiKeySecretRef", s.APIKeySecretRef, kOmitEmpty, "Where the API key of the alternative service is stored.");
    v("adapter", s.Adapter, kOmitEmpty, "Adapter name.");
    v("adapterMode", s.AdapterMode, kOmitEmpty, "Adapter mode.");
    v("region", s.Region, kOmitEmpty, "Provider region.");
    v("project", s.Project, kOmitEmpty, "Provider project.");
    v("apiVersion", s.APIVersion, kOmitEmpty, "Provider API version (not the document's apiVersion).");
  }
};

// The language model an agent uses.
struct ModelSpec {
  std::string Provider;
  std::string Endpoint;
  std::string Name;
  std::int64_t TokensPerMinute = 0;
  std::int64_t MaxTokensPerRequest = 0;
  std::string DLPProfile;
  std::string Jurisdiction;
  std::int32_t RequestsPerMinute = 0;
  std::optional<std::vector<ModelFallback>> Fallbacks;
  std::optional<SecretKeyRef> APIKeySecretRef;
  std::string Adapter;
  std::string AdapterMode;
  std::string Region;
  std::string Project;
  std::string APIVersion;
  std::optional<std::map<std::string, std::string>> Aliases;
  std::optional<bool> Reasoning;
  std::optional<std::vector<std::string>> ProviderTools;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("provider", s.Provider, kOmitEmpty, "Model provider.");
    v("endpoint", s.Endpoint, kOmitEmpty, "URL of the model service.");
    v("name", s.Name, kOmitEmpty, "Model name.");
    v("tokensPerMinute", s.TokensPerMinute, kOmitEmpty, "Token rate limit.");
    v("maxTokensPerRequest", s.MaxTokensPerRequest, kOmitEmpty, "Token limit per request.");
    v("dlpProfile", s.DLPProfile, kOmitEmpty, "Data-loss-prevention profile name.");
    v("jurisdiction", s.Jurisdiction, kOmitEmpty, "Jurisdiction of the model service.");
    v("requestsPerMinute", s.RequestsPerMinute, kOmitEmpty, "Request rate limit.");
    v("fallbacks", s.Fallbacks, kOmitEmpty, "Alternative model services.");
    v("apiKeySecretRef", s.APIKeySecretRef, kOmitEmpty, "Where the API key is stored.");
    v("adapter", s.Adapter, kOmitEmpty, "Adapter name.");
    v("adapterMode", s.AdapterMode, kOmitEmpty, "Adapter mode.");
    v("region", s.Region, kOmitEmpty, "Provider region.");
    v("project", s.Project, kOmitEmpty, "Provider project.");
    v("apiVersion", s.APIVersion, kOmitEmpty, "Provider API version (not the document's apiVersion).");
    v("aliases", s.Aliases, kOmitEmpty, "Model name aliases.");
    v("reasoning", s.Reasoning, kOmitEmpty, "Reasoning switch.");
    v("providerTools", s.ProviderTools, kOmitEmpty, "Provider-side tools.");
  }
};

// Names an MCPServer resource.
struct ServerRef {
  std::string Name;
  std::string Namespace;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name, kRequired, "Name of the MCPServer.");
    v("namespace", s.Namespace, kOmitEmpty, "Namespace of the MCPServer.");
  }
};

// A tool the agent may call: an upstream URL or a server resource.
struct ToolSpec {
  std::string Name;
  std::string UpstreamURL;
  std::optional<v1alpha1::ServerRef> ServerRef;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name, kRequired, "The tool's name.");
    v("upstreamURL", s.UpstreamURL, kOmitEmpty, "URL of the tool's upstream server.");
    v("serverRef", s.ServerRef, kOmitEmpty, "Names an MCPServer resource instead of a URL.");
  }
};

// Spending limits of an agent.
struct AgentBudget {
  std::optional<Quantity> PerSessionUSD;
  std::optional<Quantity> PerDayUSD;
  std::optional<Quantity> PerMonthUSD;
  std::string Currency;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("perSessionUSD", s.PerSessionUSD, kOmitEmpty, "Spending limit per session.");
    v("perDayUSD", s.PerDayUSD, kOmitEmpty, "Spending limit per day.");
    v("perMonthUSD", s.PerMonthUSD, kOmitEmpty, "Spending limit per month.");
    v("currency", s.Currency, kOmitEmpty, "Currency code of the spending, such as EUR.");
  }
};

// A persistent workspace volume.
struct WorkspaceSpec {
  Quantity Size;
  std::optional<std::string> StorageClassName;
  std::string VolumeSnapshotClassName;
  std::string MountPath;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("size", s.Size, kRequired, "Size of the workspace volume, a quantity such as 10Gi.");
    v("storageClassName", s.StorageClassName, kOmitEmpty,
      "Storage class of the volume; left out: the cluster's default.");
    v("volumeSnapshotClassName", s.VolumeSnapshotClassName, kOmitEmpty, "Snapshot class of the volume's snapshots.");
    v("mountPath", s.MountPath, kOmitEmpty, "Where the volume is mounted in the agent's container.");
  }
};

// One skill an agent offers to agent-to-agent callers.
struct A2ASkill {
  std::string ID;
  std::string Name;
  std::string Description;
  std::optional<std::vector<std::string>> Tags;
  std::optional<std::vector<std::string>> Examples;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("id", s.ID, kRequired, "Identifier of the skill.");
    v("name", s.Name, kRequired, "Name of the skill.");
    v("description", s.Description, kOmitEmpty, "What the skill does.");
    v("tags", s.Tags, kOmitEmpty, "Keywords of the skill.");
    v("examples", s.Examples, kOmitEmpty, "Example requests the skill serves.");
  }
};

// How an agent is exposed to agent-to-agent calls.
struct AgentA2ASpec {
  bool Expose = false;
  std::string Endpoint;
  std::string Description;
  std::string Version;
  std::optional<std::vector<A2ASkill>> Skills;
  std::optional<std::vector<std::string>> AllowedCallers;
  bool Streaming = false;
  std::int32_t TimeoutSeconds = 0;
  std::string Trust;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("expose", s.Expose, kRequired, "Whether the agent takes agent-to-agent calls.");
    v("endpoint", s.Endpoint, kOmitEmpty, "URL at which callers reach the agent.");
    v("description", s.Description, kOmitEmpty, "What the agent does, for its agent card.");
    v("version", s.Version, kOmitEmpty, "Version of the agent, for its agent card.");
    v("skills", s.Skills, kOmitEmpty, "Skills the agent offers to callers.");
    v("allowedCallers", s.AllowedCallers, kOmitEmpty, "Agents allowed to call this one.");
    v("streaming", s.Streaming, kOmitEmpty, "Whether answers may be streamed.");
    v("timeoutSeconds", s.TimeoutSeconds, kOmitEmpty, "Seconds a call may take.");
    v("trust", s.Trust, kOmitEmpty, "Trust level of agent-to-agent calls.");
  }
};

// Web access of an agent.
struct WebSpec {
  std::optional<std::vector<std::string>> AllowedDomains;
  std::optional<std::vector<std::string>> DeniedDomains;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("allowedDomains", s.AllowedDomains, kOmitEmpty, "Domains the agent may fetch from.");
    v("deniedDomains", s.DeniedDomains, kOmitEmpty, "Domains the agent may not fetch from.");
  }
};

// The browser tool of an agent.
struct BrowserSpec {
  std::optional<std::vector<std::string>> AllowedDomains;
  bool LiveView = false;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("allowedDomains", s.AllowedDomains, kOmitEmpty, "Domains the browser may open.");
    v("liveView", s.LiveView, kOmitEmpty, "Whether people may watch the browser live.");
  }
};

// The code interpreter tool of an agent.
struct CodeInterpreterSpec {
  std::optional<Quantity> WorkspaceSize;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("workspaceSize", s.WorkspaceSize, kOmitEmpty, "Size of the interpreter's scratch space, a quantity such as 1Gi.");
  }
};

// The desired state of an agent.
struct AgentSpec {
  std::string Image;
  std::optional<std::vector<std::string>> Command;
  std::optional<std::vector<std::string>> Args;
  std::optional<std::vector<EnvVar>> Env;
  std::string Tier;
  // Not optional: when left out, all its members are empty.
  ModelSpec Model;
  std::optional<std::vector<ToolSpec>> Tools;
  std::string PolicyRef;
  std::optional<std::vector<std::string>> Scopes;
  ResourceRequirements Resources;
  std::optional<Duration> IdleTimeout;
  std::optional<Duration> MaxSessionTTL;
  std::optional<AgentBudget> Budget;
  std::optional<WorkspaceSpec> Workspace;
  std::optional<std::int32_t> MaxConcurrentSessions;
  std::optional<AgentA2ASpec> A2A;
  std::string Profile;
  std::optional<WebSpec> Web;
  std::optional<BrowserSpec> Browser;
  std::optional<CodeInterpreterSpec> CodeInterpreter;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("image", s.Image, kRequired, "Container image reference of the agent.");
    v("command", s.Command, kOmitEmpty, "Container entry point.");
    v("args", s.Args, kOmitEmpty, "Container arguments.");
    v("env", s.Env, kOmitEmpty, "Container environment.");
    v("tier", s.Tier, kRequired, "Name of the TrustTier the agent runs in.");
    v("model", s.Model, kNone, "The language model the agent uses.");
    v("tools", s.Tools, kOmitEmpty, "Tools the agent may call.");
    v("policyRef", s.PolicyRef, kOmitEmpty, "Name of a policy resource.");
    v("scopes", s.Scopes, kOmitEmpty, "Permission scopes.");
    v("resources", s.Resources, kNone, "Container resources.");
    v("idleTimeout", s.IdleTimeout, kOmitEmpty, "Idle timeout, a duration such as 15m.");
    v("maxSessionTTL", s.MaxSessionTTL, kOmitEmpty, "Longest session lifetime, a duration such as 8h.");
    v("budget", s.Budget, kOmitEmpty, "Spending limits.");
    v("workspace", s.Workspace, kOmitEmpty, "Persistent workspace.");
    v("maxConcurrentSessions", s.MaxConcurrentSessions, kOmitEmpty, "Most sessions at one time.");
    v("a2a", s.A2A, kOmitEmpty, "Exposure to agent-to-agent calls.");
    v("profile", s.Profile, kOmitEmpty, "Profile name.");
    v("web", s.Web, kOmitEmpty, "Web access.");
    v("browser", s.Browser, kOmitEmpty, "Browser tool.");
    v("codeInterpreter", s.CodeInterpreter, kOmitEmpty, "Code interpreter tool.");
  }
};

// The observed state of an agent.
struct AgentStatus {
  std::optional<std::vector<Condition>> Conditions;
  std::int32_t ActiveSessions = 0;
  std::int64_t ObservedGeneration = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
    v("activeSessions", s.ActiveSessions, kOmitEmpty, "Number of active sessions.");
    v("observedGeneration", s.ObservedGeneration, kOmitEmpty,
      "The metadata.generation that the status was set from.");
  }
};

// One agent deployment.
using Agent = Object<AgentSpec, AgentStatus>;
using AgentList = ObjectList<Agent>;

template <>
struct Resource<Agent> {
  static constexpr ResourceScope Scope = ResourceScope::kNamespaced;
  static constexpr std::string_view Description = "One agent deployment: its container, model, tools and limits.";
  static constexpr std::array<std::string_view, 1> ShortNames{"ag"};
  static constexpr std::array<PrinterColumn, 2> Columns{{
      PrinterColumn{"Image", "string", ".spec.image", "Container image reference of the agent."},
      PrinterColumn{"Tier", "string", ".spec.tier", "Name of the TrustTier the agent runs in."},
  }};
};

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, Agent)
