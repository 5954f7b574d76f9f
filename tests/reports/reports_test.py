#!/usr/bin/env python3
"""The report programs of docs/ci turn check-agent's JSON reports, made by
the tool itself, into what GitHub, code scanning and JUnit readers take:
annotations line for line on a fixture, SARIF valid against the SARIF
2.1.0 schema (a validator from npm, installed by install.sh), JUnit XML
well formed and with the right counts.

usage: reports_test.py TOOL
"""
import json
import os
import subprocess
import sys
import tempfile
import urllib.parse
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PROGRAMS = os.path.join(ROOT, "docs", "ci")

failures = []
failed_cases = set()
case = "the set-up"


def fail(what):
    failures.append(what)
    failed_cases.add(case)


def report(tool, policy, agent, tier=None):
    """check-agent's JSON report, as the tool writes it from the source root."""
    args = [tool, "check-agent", "-policy", policy, "-agent", agent, "-o", "json"]
    if tier:
        args += ["-tier", tier]
    run = subprocess.run(args, cwd=ROOT, capture_output=True, text=True)
    if run.returncode not in (0, 1) or run.stderr:
        raise SystemExit("check-agent %s: status %d: %s" % (agent, run.returncode, run.stderr))
    return run.stdout


def jq(program, text, **named):
    args = ["jq", "-f", os.path.join(PROGRAMS, program)]
    if not program.startswith("sarif"):
        args.insert(1, "-r")
    for name, value in named.items():
        args += ["--arg", name, value]
    run = subprocess.run(args, input=text, capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit("jq %s: %s" % (program, run.stderr))
    return run.stdout


def text_form(v):
    return "%s: %s" % (v["field"], v["message"]) if v.get("field") else v["message"]


def xml_text(s):
    """What an XML reader gives back of a text the program wrote: the
    characters XML 1.0 cannot carry are U+FFFD."""
    return "".join("\ufffd" if ord(c) < 0x20 and c not in "\t\n\r" else c for c in s)


def check_junit(name, out, violations, paths):
    try:
        root = ET.fromstring(out.encode("utf-8"))
    except ET.ParseError as e:
        return fail("%s: JUnit XML is not well formed: %s\n%s" % (name, e, out))
    suites = root.findall("testsuite")
    cases = root.findall("testsuite/testcase")
    failed = root.findall("testsuite/testcase/failure")
    tests = max(len(violations), 1)
    counts = [(root.tag, root.get("tests"), root.get("failures"), len(suites))]
    counts += [(s.tag, s.get("tests"), s.get("failures"), len(s.findall("testcase"))) for s in suites]
    want = [("testsuites", str(tests), str(len(violations)), 1), ("testsuite", str(tests), str(len(violations)), tests)]
    if counts != want or len(cases) != tests or len(failed) != len(violations):
        fail("%s: JUnit counts %r, %d failures, not %r" % (name, counts, len(failed), want))
    if not violations and [c.get("name") for c in cases] != ["compliant"]:
        fail("%s: JUnit of a compliant agent: %r" % (name, [c.get("name") for c in cases]))
    for case, v in zip(cases, violations):
        got = (case.get("file"), case.find("failure").get("type"), case.find("failure").get("message"),
               case.find("failure").text)
        expected = (xml_text(paths[v["field"].startswith("tier.")]), v["code"], v["message"], xml_text(text_form(v)))
        if got != expected:
            fail("%s: JUnit test case %r, not %r" % (name, got, expected))


def check_sarif(name, log, violations, level, uris):
    results = log["runs"][0]["results"]
    rules = [r["id"] for r in log["runs"][0]["tool"]["driver"]["rules"]]
    got = [(r["ruleId"], rules[r["ruleIndex"]], r["level"], r["message"]["text"],
            r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
            r["locations"][0]["logicalLocations"][0]["fullyQualifiedName"]) for r in results]
    want = [(v["code"], v["code"], level, text_form(v), uris[v["field"].startswith("tier.")], v["field"])
            for v in violations]
    if got != want or sorted(set(rules)) != rules:
        fail("%s: SARIF results %r, rules %r; want %r" % (name, got, rules, want))


# Each case: a name, the policy, the agent and tier files given to the tool,
# the paths given to the programs (--arg file, --arg tier), and the
# annotations expected, line for line (None: not compared here).
AUDIT = "audit"
CASES = [
    ("compliant agent", "examples/sovereignty-policy.yaml", "examples/agent.yaml", None,
     {"file": "examples/agent.yaml"}, []),
    ("non-compliant agent", "examples/sovereignty-policy.yaml", "examples/agent-noncompliant.yaml", None,
     {"file": "examples/agent-noncompliant.yaml"},
     ['::error file=examples/agent-noncompliant.yaml,title=registry-not-allowed::spec.image: image '
      '"docker.io/example/research-assistant:latest" (registry docker.io) is not from an allowed registry '
      '[registry.eu.example.com ghcr.io/example-org]',
      '::error file=examples/agent-noncompliant.yaml,title=egress-not-allowed::spec.model.endpoint: host '
      '"api.llm.us.example.com" is not in allowedEgressHosts/allowedEgressCIDRs',
      '::error file=examples/agent-noncompliant.yaml,title=jurisdiction-not-allowed::tier.jurisdiction: '
      'jurisdiction "US" is not within [EU CH]']),
    ("findings under an audit policy are warnings", AUDIT, "examples/agent-noncompliant.yaml", None,
     {"file": "examples/agent-noncompliant.yaml"}, None),
    # The tier's finding goes to the tier's file; its path carries the
    # separators of a property (", " and ":") and a space (a URI escape).
    ("texts to escape, tier in a file of its own", "examples/sovereignty-policy.yaml", "tests/reports/agent.yaml",
     "tests/reports/tier.yaml", {"file": "tests/reports/agent.yaml", "tier": "deploy/tiers/us, v1:2.yaml"},
     ['::error file=tests/reports/agent.yaml,title=invalid-image::spec.image: image '
      '"registry.eu.example.com/agents/escapes@sha256:0123" has a malformed digest (want sha256:<64 hex>)',
      '::error file=tests/reports/agent.yaml,title=invalid-url::spec.tools[search, v2: beta].upstreamURL: '
      'invalid URL "http://example.org/100%25": invalid escape "%25"',
      '::error file=tests/reports/agent.yaml,title=egress-not-allowed::spec.tools[two%0Alines\x01].upstreamURL: '
      'host "tools.example.org" is not in allowedEgressHosts/allowedEgressCIDRs',
      '::error file=deploy/tiers/us%2C v1%3A2.yaml,title=jurisdiction-not-allowed::tier.jurisdiction: '
      'jurisdiction "US" is not within [EU CH]']),
]


def main():
    global case
    tool = os.path.abspath(sys.argv[1])
    subprocess.run(["bash", os.path.join(HERE, "install.sh")], check=True)
    with tempfile.TemporaryDirectory() as scratch:
        audit = os.path.join(scratch, "audit-policy.yaml")
        with open(os.path.join(ROOT, "examples", "sovereignty-policy.yaml"), encoding="utf-8") as f:
            text = f.read()
        assert "enforcement: enforce\n" in text
        with open(audit, "w", encoding="utf-8") as f:
            f.write(text.replace("enforcement: enforce\n", "enforcement: audit\n"))

        sarif_files = []
        for i, (name, policy, agent, tier, paths, annotations) in enumerate(CASES):
            case = name
            json_report = report(tool, audit if policy == AUDIT else policy, agent, tier)
            parsed = json.loads(json_report)
            violations = parsed.get("violations", [])
            level = "warning" if parsed["enforcement"] == "audit" else "error"
            if (policy == AUDIT) != (level == "warning") or (name != "compliant agent") != bool(violations):
                fail("%s: the tool's report is not what the case is about: %s" % (name, json_report))
            files = (paths["file"], paths.get("tier", paths["file"]))

            lines = jq("github-annotations.jq", json_report, **paths).splitlines()
            if annotations is not None and lines != annotations:
                fail("%s: annotations\n  %s\nnot\n  %s" % (name, "\n  ".join(lines), "\n  ".join(annotations)))
            if [line.split(" ", 1)[0] for line in lines] != ["::" + level] * len(violations):
                fail("%s: annotation levels of %r, not %s" % (name, lines, level))

            check_junit(name, jq("junit.jq", json_report, **paths), violations, files)

            sarif = jq("sarif.jq", json_report, version="v0.0.0-test", **paths)
            check_sarif(name, json.loads(sarif), violations, level, [urllib.parse.quote(p) for p in files])
            sarif_files.append(os.path.join(scratch, "case%d.sarif" % i))
            with open(sarif_files[-1], "w", encoding="utf-8") as f:
                f.write(sarif)

        # Every SARIF log against the schema, then a faulty one, so that a
        # validator that takes anything is noticed.
        broken = os.path.join(scratch, "broken.sarif")
        with open(sarif_files[1], encoding="utf-8") as f:
            log = json.load(f)
        del log["runs"][0]["tool"]["driver"]["name"]
        log["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"] = "a b.yaml"
        with open(broken, "w", encoding="utf-8") as f:
            json.dump(log, f)
        case = "SARIF schema"
        validator = os.path.join(HERE, "validate_sarif.js")
        run = subprocess.run(["node", validator] + sarif_files, capture_output=True, text=True)
        if run.returncode != 0:
            fail("SARIF not valid against the SARIF 2.1.0 schema:\n%s%s" % (run.stdout, run.stderr))
        run = subprocess.run(["node", validator, broken], capture_output=True, text=True)
        if run.returncode != 1 or "'name'" not in run.stdout or "uri-reference" not in run.stdout:
            fail("the validator does not refuse a run without its tool's name and a path for a URI:\n%s%s"
                 % (run.stdout, run.stderr))

    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (len(CASES) + 1 - len(failed_cases), len(failed_cases)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
