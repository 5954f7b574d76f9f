#!/usr/bin/env python3
"""Changes an agent file while check-agent reads it, and counts the verdicts.

Usage: agent_race.py TOOL [RUNS]

The agent file (about 330 KiB, more than one reading block) holds a
compliant Agent with its TrustTier, some thousands of ConfigMaps, and a
second Agent at its end: whole, it is refused (two Agents). Each run starts
TOOL check-agent on it and, after a random pause within the tool's own run
time, changes the file beside it in one of two ways:

  truncate   the file is cut to nothing (refused: no agent at all);
  rewrite    the file is opened with O_TRUNC and written again a moment
             later, its end first, so that every state it passes through is refused too
             (empty, a hole of NUL bytes before the end, the head growing
             over the hole).

No state the file is ever in is admitted, so a COMPLIANT verdict can only
come from a reading that joined the start of one version to the rest of
another. RUNS runs of each way (default 200); the counts of each outcome are
printed per way: COMPLIANT must stay 0.
"""
import os
import random
import subprocess
import sys
import tempfile
import time

POLICY = """apiVersion: tolvin.dev/v1alpha1
kind: SovereigntyPolicy
metadata:
  name: eu
spec:
  allowedJurisdictions: [EU]
  allowedRegistries: [registry.eu.example]
  allowedEgressHosts: [llm.eu.example, "*.tools.eu.example"]
  requireAttestationFor: [confidential]
"""

AGENT = """apiVersion: tolvin.dev/v1alpha1
kind: Agent
metadata:
  name: helper
spec:
  image: registry.eu.example/agents/helper@sha256:""" + "e" * 64 + """
  tier: eu-tier
  model:
    endpoint: https://llm.eu.example/v1
"""

TIER = """apiVersion: tolvin.dev/v1alpha1
kind: TrustTier
metadata:
  name: eu-tier
spec:
  runtimeClassName: kata
  isolation: confidential
  jurisdiction: EU
"""


def agent_file():
    maps = "".join(
        "---\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: settings-%d\ndata:\n  mode: \"fast\"\n" % i
        for i in range(3500))
    return (AGENT + "---\n" + TIER + maps + "---\n" + AGENT).encode()


def rewrite_tail_first(path, data):
    """O_TRUNC, a pause, then the last 4 KiB at their place, then the rest before them."""
    fd = os.open(path, os.O_WRONLY | os.O_TRUNC)
    try:
        time.sleep(0.002)
        split = len(data) - 4096
        os.pwrite(fd, data[split:], split)
        os.pwrite(fd, data[:split], 0)
    finally:
        os.close(fd)


def outcome(proc):
    out, err = proc.communicate()
    out, err = out.decode(errors="replace"), err.decode(errors="replace")
    if out.startswith("COMPLIANT"):
        return "COMPLIANT"
    if out.startswith("NON-COMPLIANT"):
        return "NON-COMPLIANT"
    if "changed while it was read" in err:
        return "error: changed while it was read"
    if "want exactly one Agent" in err:
        return "error: " + err.split("found ")[-1].strip() + " Agents"
    return "error: other"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    tool = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 200
    data = agent_file()
    with tempfile.TemporaryDirectory(prefix="tolvin-race.") as work:
        policy = os.path.join(work, "policy.yaml")
        agent = os.path.join(work, "agent.yaml")
        with open(policy, "w") as f:
            f.write(POLICY)
        argv = [tool, "check-agent", "-policy", policy, "-agent", agent]

        def start():
            return subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

        # The tool's own run time on the whole file bounds the pauses.
        with open(agent, "wb") as f:
            f.write(data)
        began = time.monotonic()
        whole = outcome(start())
        span = time.monotonic() - began
        print("agent file: %d bytes, read whole by the tool: %s in %.1f ms" % (len(data), whole, span * 1e3))
        ways = {
            "truncate": lambda: os.truncate(agent, 0),
            "rewrite": lambda: rewrite_tail_first(agent, data),
        }
        for name, change in ways.items():
            counts = {}
            for _ in range(runs):
                with open(agent, "wb") as f:
                    f.write(data)
                proc = start()
                time.sleep(random.uniform(0, span))
                change()
                got = outcome(proc)
                counts[got] = counts.get(got, 0) + 1
            print("%-9s %d runs: %s" % (name, runs, ", ".join(
                "%s %d" % (k, v) for k, v in sorted(counts.items()))))
            print("%-9s COMPLIANT %d of %d" % (name, counts.get("COMPLIANT", 0), runs))


if __name__ == "__main__":
    main()
