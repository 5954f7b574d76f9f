// Scaffolding of the check-agent tests: an EU policy as a resource, agent
// and tier documents built to order, and the command run in-process on
// files written to a scratch directory.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/dispatch.h"
#include "support/scratch.h"

namespace cli::agenttest {

inline const std::string kPinSuffix = "@sha256:" + std::string(64, 'e');

// An EU policy as a resource: EU registries and hosts, EU jurisdictions.
inline const std::string kPolicy = R"(apiVersion: tolvin.dev/v1alpha1
kind: SovereigntyPolicy
metadata:
  name: eu
spec:
  allowedJurisdictions: [EU]
  allowedRegistries: [registry.eu.example]
  allowedEgressHosts: [llm.eu.example, "*.tools.eu.example"]
  requireAttestationFor: [confidential]
)";

inline std::string agentDoc(const std::string& image, const std::string& tier) {
  return "apiVersion: tolvin.dev/v1alpha1\nkind: Agent\nmetadata:\n  name: helper\nspec:\n  image: " + image +
         "\n  tier: " + tier +
         "\n  model:\n    endpoint: https://llm.eu.example/v1\n  tools:\n"
         "  - name: search\n    upstreamURL: https://search.tools.eu.example/mcp\n";
}

inline std::string tierDoc(const std::string& name, const std::string& jurisdiction) {
  return "apiVersion: tolvin.dev/v1alpha1\nkind: TrustTier\nmetadata:\n  name: " + name +
         "\nspec:\n  runtimeClassName: kata\n  isolation: confidential\n  jurisdiction: " + jurisdiction + "\n";
}

// `text` with a carriage return before every line feed.
inline std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

inline const std::string kGoodImage = "registry.eu.example/agents/helper" + kPinSuffix;
inline const std::string kGoodAgent = agentDoc(kGoodImage, "eu-tier") + "---\n" + tierDoc("eu-tier", "EU-DE");

class CheckAgentCommand : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& content) { return dir_.Write(name, content); }
  std::string missing(const std::string& name) const { return dir_ / name; }

  static testsupport::Outcome run(const std::vector<std::string>& args) {
    std::vector<std::string> full{"check-agent"};
    full.insert(full.end(), args.begin(), args.end());
    return testsupport::RunDispatch(full);
  }
  // Runs check-agent on the policy and agent written to files. A regular
  // agent file may be read document by document; the agent is given once
  // more through a pipe, which is read whole, and both must end alike.
  testsupport::Outcome check(const std::string& policy, const std::string& agent,
                             const std::vector<std::string>& extra = {}) {
    const std::string agentPath = file("agent.yaml", agent);
    std::vector<std::string> args{"-policy", file("policy.yaml", policy), "-agent", agentPath};
    args.insert(args.end(), extra.begin(), extra.end());
    testsupport::Outcome fromFile = run(args);
    testsupport::Outcome piped = runPiped(args, agentPath, agent);
    EXPECT_EQ(piped.out, fromFile.out) << "read whole";
    EXPECT_EQ(piped.err, fromFile.err) << "read whole";
    EXPECT_EQ(piped.status, fromFile.status) << "read whole";
    return fromFile;
  }

  // Runs check-agent with `args`, the file `agentPath` replaced by a pipe
  // that carries `agent`; the pipe's name in messages is put back as
  // `agentPath`.
  static testsupport::Outcome runPiped(std::vector<std::string> args, const std::string& agentPath,
                                       const std::string& agent) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const std::string pipePath = "/dev/fd/" + std::to_string(fds[0]);
    for (std::string& a : args) {
      if (a == agentPath) a = pipePath;
    }
    std::thread writer([&agent, fd = fds[1]] {
      for (std::size_t done = 0; done < agent.size();) {
        ssize_t n = ::write(fd, agent.data() + done, agent.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
    testsupport::Outcome r = run(args);
    // Whatever the command left unread, so that the writer ends.
    char sink[4096];
    while (::read(fds[0], sink, sizeof sink) > 0) {
    }
    writer.join();
    ::close(fds[0]);
    for (std::string* text : {&r.out, &r.err}) {
      for (std::size_t at = text->find(pipePath); at != std::string::npos; at = text->find(pipePath, at)) {
        text->replace(at, pipePath.size(), agentPath);
        at += agentPath.size();
      }
    }
    return r;
  }

  testsupport::ScratchDir dir_;
};

}  // namespace cli::agenttest
