#!/usr/bin/env python3
"""Writes large inputs of check-agent into a directory.

Usage: bench/check_agent_inputs.py DIR [N]

  policy.yaml       a SovereigntyPolicy with N allowed hosts and N CIDRs
  lite.json         a flat agent with N tool URLs (host names and addresses),
                    most of them admitted by policy.yaml
  agent.yaml        an Agent resource with N tools, all admitted
  refused.yaml      an Agent resource with N tools, all refused
  open.json         a policy that restricts nothing
  closed.json       a policy that admits one host only
  budget.yaml       256 documents, each just under the alias-expansion budget
  many.yaml         an Agent followed by ConfigMap documents, about 100 * N
                    bytes in all (10 MB for N = 100000)
  mapping.yaml      one Agent document whose annotations are a mapping of
                    6.12 * N keys, about 490 * N bytes (612 000 keys and
                    49 MB for N = 100000)
"""
import os
import sys


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    out = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) == 3 else 100_000
    os.makedirs(out, exist_ok=True)

    def write(name, text):
        with open(os.path.join(out, name), "w") as f:
            f.write(text)

    def ip(i):
        return f"10.{(i >> 16) & 255}.{(i >> 8) & 255}.{i & 255}"

    hosts = [f"api-{i}.tools.example" if i % 2 == 0 else f"*.d{i}.example" for i in range(n)]
    cidrs = [f"{ip(i * 4)}/30" for i in range(n)]
    write("policy.yaml",
          "apiVersion: tolvin.dev/v1alpha1\nkind: SovereigntyPolicy\nmetadata:\n  name: big\nspec:\n"
          "  allowedEgressHosts:\n" + "".join(f"  - \"{h}\"\n" for h in hosts) +
          "  allowedEgressCIDRs:\n" + "".join(f"  - {c}\n" for c in cidrs))
    write("open.json", "{}\n")
    write("closed.json", '{"allowedEgressHosts": ["llm.example"]}\n')

    def url(i):
        if i % 3 == 0:
            return f"http://{ip(i * 4 + 1)}:8080/v1"
        return f"https://api-{i}.tools.example/mcp" if i % 2 == 0 else f"https://x.d{i}.example/mcp"

    write("lite.json", '{"image": "registry.example/agent:1", "toolURLs": [' +
          ", ".join(f'"{url(i)}"' for i in range(n)) + "]}\n")

    def agent(name, tools="", metadata=""):
        return ("apiVersion: tolvin.dev/v1alpha1\nkind: Agent\nmetadata:\n  name: " + name + "\n" + metadata +
                "spec:\n  image: registry.example/agent:1\n  tier: standard\n" + tools)

    def tools(tool_url):
        return "  tools:\n" + "".join(f"  - name: tool-{i}\n    upstreamURL: {tool_url(i)}\n" for i in range(n))

    write("agent.yaml", agent("many-tools", tools(url)))
    write("refused.yaml", agent("refused-tools", tools(lambda i: f"https://refused-{i}.example/mcp")))

    doc = ("kind: Blob\na: &a " + "x" * (16 << 10) + "\nb: &b [" + ", ".join(["*a"] * 64) + "]\n"
           "c: [" + ", ".join(["*b"] * 29) + "]\n")
    write("budget.yaml", "---\n".join([doc] * 256))

    # The documents a cluster's manifest holds beside the agent: other kinds,
    # converted and then skipped by the decoding.
    other = ("apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: settings-{:07d}\n  namespace: agents\n"
             "data:\n  region: eu-west-1\n  mode: \"strict\"\n  retries: \"3\"\n")
    count = n * 100 // len(other.format(0))
    write("many.yaml", "---\n".join([agent("many-documents")] + [other.format(i) for i in range(count)]))

    # One large mapping in an accepted resource: the annotations of an Agent.
    keys = n * 612 // 100
    write("mapping.yaml", agent("one-mapping", metadata="  annotations:\n" + "".join(
        f"    notes.example/entry-{i:07d}: \"{'annotation text of entry ' + str(i):<44}\"\n"
        for i in range(keys))))

if __name__ == "__main__":
    main()
