#!/usr/bin/env python3
"""The schemas of deploy/crds, the editor schemas of deploy/schemas and the
tool's strict decoding agree; the schema that picks each document's kind
(tolvin.json) checks every document as its kind's editor schema does.

Runs every shipped example, every resource fixture of the tests and tables
of documents through the strict decoding (decode_check, which reads
documents as the tool does) and through a JSON Schema validator given each
kind's openAPIV3Schema as a cluster applies it, and each kind's editor
schema as an editor reads it. Where a schema and the decoding cannot agree,
the case names the exception, the schemas it concerns, and says why.

usage: agreement_test.py DECODE_CHECK CRD_DIR SCHEMA_DIR RESOURCES...
RESOURCES are files, or folders whose .yaml and .json files are read.
"""
import copy
import datetime
import json
import os
import re
import subprocess
import sys

import jsonschema

INT_RANGES = {"int32": (-(2**31), 2**31 - 1), "int64": (-(2**63), 2**63 - 1)}

# RFC 3339 date-time, with its field ranges checked below.
DATE_TIME = re.compile(
    r"^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|[+-](\d{2}):(\d{2}))$")


def is_date_time(text):
    m = DATE_TIME.match(text)
    if not m:
        return False
    try:
        datetime.datetime(int(m[1]), int(m[2]), int(m[3]), int(m[4]), int(m[5]), min(int(m[6]), 59))
    except ValueError:
        return False
    if int(m[6]) > 60:
        return False
    return m[9] is None or (int(m[9]) < 24 and int(m[10]) < 60)


# The format checks every validator version here makes the same way.
FORMATS = jsonschema.FormatChecker(formats=())
FORMATS.checks("date-time")(lambda v: not isinstance(v, str) or is_date_time(v))


def plain_schema(node, path="", preserved=None):
    """The JSON Schema that a cluster applies, from an openAPIV3Schema.

    A cluster refuses unknown fields (kubectl's strict field validation), so
    every object with properties is closed; x-kubernetes-* keys have no
    meaning to JSON Schema and go; integer formats become ranges. Also
    checks that the schema is structural: every node typed, except int-or-
    string and preserve-unknown-fields nodes, whose paths are collected."""
    out = {}
    if node.get("x-kubernetes-preserve-unknown-fields"):
        preserved.append(path)
        assert set(node) <= {"description", "x-kubernetes-preserve-unknown-fields"}, path
        return {}
    if node.get("x-kubernetes-int-or-string"):
        assert [b["type"] for b in node["anyOf"]] == ["integer", "string"], path
    else:
        assert "type" in node, "untyped schema at " + path
    for key, value in node.items():
        if key.startswith("x-kubernetes-"):
            continue
        if key == "properties":
            out[key] = {k: plain_schema(v, path + "." + k, preserved) for k, v in value.items()}
            out["additionalProperties"] = False
        elif key == "additionalProperties":
            out[key] = plain_schema(value, path + ".*", preserved)
        elif key == "items":
            out[key] = plain_schema(value, path + "[]", preserved)
        else:
            out[key] = value
    if node.get("type") == "object" and "properties" not in node and "additionalProperties" not in node:
        assert path == ".metadata", "open object at " + path
    if node.get("format") in INT_RANGES:
        least, most = INT_RANGES[node["format"]]
        out["minimum"], out["maximum"] = max(least, node.get("minimum", least)), most
    return out


def without_nulls(value):
    """A cluster drops members set to null (none is nullable) before it
    validates; the decoder leaves such members empty."""
    if isinstance(value, dict):
        return {k: without_nulls(v) for k, v in value.items() if v is not None}
    if isinstance(value, list):
        return [without_nulls(v) for v in value]
    return value


def decode(tool, files, stdin=None):
    run = subprocess.run([tool] + files, input=stdin, capture_output=True, text=True, check=True)
    return [json.loads(line) for line in run.stdout.splitlines()]


def schema_error(validators, doc, schema):
    """The first complaint of a kind's schema about a document, or None. The
    cluster drops null members before it validates; an editor sees the file
    as written."""
    value = without_nulls(doc["json"]) if schema == "cluster" else doc["json"]
    errors = sorted(validators[schema][doc["kind"]].iter_errors(value), key=str)
    return errors[0].message if errors else None


SCHEMAS = ("cluster", "editor")

# The editor schema of any document, beside the kinds' own.
DOCUMENT_SCHEMA = "tolvin.json"
GROUP_VERSION = "tolvin.dev/v1alpha1"


def document_validator(schema_dir):
    """A validator of the schema that picks each document's kind, whose
    references name the kinds' schemas by their files beside it."""
    store = {}
    for name in os.listdir(schema_dir):
        with open(os.path.join(schema_dir, name), encoding="utf-8") as f:
            store[name] = json.load(f)
    schema = store[DOCUMENT_SCHEMA]
    jsonschema.Draft7Validator.check_schema(schema)
    try:
        from referencing import Registry, Resource
        from referencing.jsonschema import DRAFT7
    except ImportError:  # jsonschema before 4.18, as in Debian 12
        return jsonschema.Draft7Validator(schema, resolver=jsonschema.RefResolver("", schema, store=store),
                                          format_checker=FORMATS)
    registry = Registry().with_resources(
        (name, Resource.from_contents(s, default_specification=DRAFT7)) for name, s in store.items())
    return jsonschema.Draft7Validator(schema, registry=registry, format_checker=FORMATS)


def document_errors(validator, value):
    return sorted(e.message for e in validator.iter_errors(value))


def unlike(reason, schemas=SCHEMAS):
    """An exception: the named schemas and the decoding disagree, for a reason."""
    return (reason, schemas)


# Documents that strict decoding refuses. Each holds the kind, the document
# and, where the schema cannot refuse it too, the exception.
AGENT = {"image": "registry.eu.example/a@sha256:0123", "tier": "eu"}
TIER = {"runtimeClassName": "kata", "isolation": "confidential"}


def agent(**spec):
    return {"kind": "Agent", "spec": {**AGENT, **spec}}


def tier(**spec):
    return {"kind": "TrustTier", "spec": {**TIER, **spec}}


def policy(**spec):
    return {"kind": "SovereigntyPolicy", "spec": spec}


def cond(**c):
    base = {"type": "Ready", "status": "True", "lastTransitionTime": "2024-05-01T12:00:00Z",
            "reason": "Deployed", "message": "ok"}
    return {"kind": "TrustTier", "spec": TIER, "status": {"conditions": [{**base, **c}]}}


REFUSED = [
    ("unknown member at the top", {**agent(), "replicas": 2}, None),
    ("unknown member in spec", agent(replicas=2), None),
    ("unknown member in a nested record", agent(model={"endpoint": "https://m", "temperature": 1}), None),
    ("unknown member in a list item", agent(tools=[{"name": "t", "url": "https://t"}]), None),
    ("unknown member in an env entry", agent(env=[{"name": "A", "valueFrom": {"secret": {}}}]), None),
    ("unknown member in resources", tier(defaultResources={"limit": {}}), None),
    ("unknown member in a condition", cond(severity="High"), None),
    ("unknown member of another kind", {"kind": "MCPServer", "spec": {"url": "https://m", "port": 1}}, None),
    ("text for a list", policy(allowedRegistries="r.example"), None),
    ("list for text", policy(jurisdiction=["EU"]), None),
    ("object for text", tier(jurisdiction={"code": "EU"}), None),
    ("text for a boolean", tier(attestationRequired="true"), None),
    ("text for a record", {"kind": "Agent", "spec": "x"}, None),
    ("list for a map", tier(allowedNodeLabels=["zone"]), None),
    ("number for a time", {"kind": "SovereigntyPolicy", "status": {"lastEvaluated": 12}}, None),
    ("text that is no time", {"kind": "SovereigntyPolicy", "status": {"lastEvaluated": "yesterday"}}, None),
    ("day that does not exist", {"kind": "SovereigntyPolicy", "status": {"lastEvaluated": "2024-02-30T12:00:00Z"}},
     None),
    ("number for the kind", {"kind": 5}, None),
    ("quoted integer", policy(auditRetentionDays="365"), None),
    ("fraction for an integer", policy(auditRetentionDays=1.5), None),
    ("int32 beyond its range", policy(auditRetentionDays=2**31), None),
    ("int32 below its range", tier(warmPoolSize=-(2**31) - 1), None),
    ("int64 beyond its range", {"kind": "Agent", "spec": AGENT, "status": {"observedGeneration": 2**63}}, None),
    ("duration given as a number", agent(idleTimeout=30), None),
    ("duration given as a boolean", agent(maxSessionTTL=True), None),
    ("quantity that is a word", tier(defaultResources={"limits": {"cpu": "two"}}), None),
    ("quantity with an unknown suffix", tier(defaultResources={"limits": {"memory": "1GB"}}), None),
    ("quantity with a space inside", agent(workspace={"size": "10 Gi"}), None),
    ("empty quantity", tier(defaultResources={"limits": {"memory": ""}}), None),
    ("quantity given as a boolean", tier(defaultResources={"limits": {"memory": True}}), None),
    ("quantity given as a list", agent(budget={"perDayUSD": ["1"]}), None),
    # Exceptions: rules no schema of a cluster expresses, or that a cluster
    # leaves to code of its own.
    ("unknown member in metadata", {**agent(), "metadata": {"name": "a", "owner": "x"}},
     unlike("metadata is type: object; the cluster checks object metadata itself", ("cluster",))),
    ("duration without a unit", agent(idleTimeout="30"),
     "durations are published as plain text; only the reader knows their grammar"),
    ("duration with an unknown unit", agent(maxSessionTTL="1d"),
     "durations are published as plain text; only the reader knows their grammar"),
    ("time with lower-case t and z", {"kind": "SovereigntyPolicy", "status": {"lastEvaluated": "2024-05-01t12:00:00z"}},
     "format: date-time is RFC 3339, which allows lower-case T and Z; the reader takes upper case only"),
    ("time at a leap second", {"kind": "SovereigntyPolicy", "status": {"lastEvaluated": "2016-12-31T23:59:60Z"}},
     "format: date-time is RFC 3339, which allows a leap second; the reader refuses second 60"),
    ("quantity with a fractional exponent", tier(defaultResources={"limits": {"cpu": "1e2.5"}}),
     "the published quantity pattern admits a fractional exponent that the quantity grammar refuses"),
]

# Documents that strict decoding accepts.
ACCEPTED = [
    ("the least agent", agent(), None),
    ("the least tier", tier(), None),
    ("an empty policy", policy(), None),
    ("empty lists stay distinct from absent ones", policy(allowedJurisdictions=[], allowedEgressHosts=[]), None),
    ("members set to null", policy(allowedJurisdictions=None, jurisdiction=None),
     unlike("the reader leaves a member set to null empty; the editor schema gives each member its own type",
            ("editor",))),
    ("any apiVersion", {**agent(), "apiVersion": "other.example/v9"}, None),
    ("quantities as text and as integers",
     tier(defaultResources={"limits": {"cpu": "500m", "memory": "1.5Gi", "gpu": 2},
                            "requests": {"cpu": ".5", "memory": "1e3", "x": "+1", "y": "1.", "z": "-2E-1"}}),
     None),
    ("durations", agent(idleTimeout="1h30m", maxSessionTTL="250ms"), None),
    ("times with an offset and a fraction",
     {"kind": "SovereigntyPolicy", "status": {"lastEvaluated": "2024-05-01T12:00:00.5+02:00"}}, None),
    ("integers at the ends of their ranges",
     {"kind": "Agent", "spec": {**AGENT, "maxConcurrentSessions": 2**31 - 1,
                                "model": {"tokensPerMinute": 2**63 - 1, "requestsPerMinute": -(2**31)}}}, None),
    ("a condition", cond(), None),
    ("raw JSON takes any value",
     {"kind": "A2APeer", "spec": {"url": "https://p", "cardKeys": {"jwks": {"keys": [{"kty": "OKP"}], "n": 1}}}},
     None),
    ("a kind the tool only counts", {"kind": "Tenant", "spec": {"namespaces": ["a"], "quotas": {"cpu": "4"}}}, None),
    # Every document is read as YAML, where a float whose value is whole
    # reads as that integer, as a cluster's YAML reading does too.
    ("float form of an integer", policy(auditRetentionDays=1.0), None),
    ("exponent for an integer", '{"kind":"Agent","spec":{"image":"x","tier":"t","model":{"tokensPerMinute":1e3}}}',
     None),
    ("float form of a quantity", tier(defaultResources={"requests": {"memory": 1e9}}), None),
    ("later of two equal keys", '{"kind":"TrustTier","spec":{"runtimeClassName":"k","isolation":"gvisor",'
                                '"warmPoolSize":"2","warmPoolSize":2}}', None),
    # Exceptions.
    ("missing required member", {"kind": "Agent", "spec": {"image": "x"}},
     "the reader does not enforce presence: a missing member stays empty"),
    ("missing required member of a nested record", agent(tools=[{"upstreamURL": "https://t"}]),
     "the reader does not enforce presence: a missing member stays empty"),
    ("key in another letter case", {"kind": "Agent", "spec": {"IMAGE": "x", "Tier": "t"}},
     "the reader matches keys without regard to case; a schema names each key exactly"),
    ("YAML boolean for text", "kind: TrustTier\nspec: {runtimeClassName: k, isolation: gvisor, jurisdiction: NO}\n",
     "the reader turns a boolean or number given to a text member into its text"),
    ("number for text", tier(jurisdiction=0, runtimeClassName=1.5),
     "the reader turns a boolean or number given to a text member into its text"),
    ("quantity given as a fraction", tier(defaultResources={"limits": {"cpu": 1.5}}),
     "a quantity is an integer or text in a cluster; the reader also takes any JSON number"),
    ("quantity with spaces around it", tier(defaultResources={"limits": {"cpu": " 2 "}}),
     "the reader trims white space around a quantity's text; the pattern does not"),
    ("condition with a status outside the three", cond(status="Maybe"),
     "the cluster's rules for condition values are not checked by the reader, which never uses status"),
    ("condition without a reason",
     {"kind": "TrustTier", "spec": TIER, "status": {"conditions": [{"type": "Ready", "status": "True"}]}},
     "the reader does not enforce presence: a missing member stays empty"),
    ("null inside a list", policy(allowedRegistries=["r.example", None]),
     "the reader reads a null list item as empty text; a cluster drops null members, not null items, and the "
     "editor schema gives each item its own type"),
]


def constrained(node, path=""):
    """The enumerated and bounded members of a schema, outside the
    conditions (whose rules are Kubernetes' own): (path, enum, minimum)."""
    if "enum" in node or "minimum" in node:
        if ".conditions" not in path:
            yield path, node.get("enum"), node.get("minimum")
    for key, value in node.get("properties", {}).items():
        yield from constrained(value, path + "." + key)
    if "items" in node:
        yield from constrained(node["items"], path + "[]")


def set_member(doc, path, value):
    """`doc` with the member at `path` (".spec.a" or ".spec.a[]") set."""
    keys = path.strip(".").split(".")
    doc = copy.deepcopy(doc)
    node = doc
    for k in keys[:-1]:
        node = node.setdefault(k, {})
    last = keys[-1]
    if last.endswith("[]"):
        node[last[:-2]] = [value]
    else:
        node[last] = value
    return doc


BASES = {"SovereigntyPolicy": policy(), "TrustTier": tier(), "Agent": agent()}


def constrained_cases(crd_schemas):
    """Cases for every enumerated or bounded member: its words and its least
    value are taken; a word in other letters and a value below the least
    are refused by the schemas and taken by the resource decoding. For a
    policy, the policy reading that check-image and check-url apply to a
    wrapped policy takes and refuses the same values, which is what the
    schema publishes."""
    cases = []
    for kind, schema in sorted(crd_schemas.items()):
        for path, words, least in constrained(schema):
            base = BASES.get(kind, {"kind": kind})
            reason = ("the resource decoding takes any value here (check-agent reports it as written); the schema "
                      "publishes what the policy reading of check-image and check-url takes"
                      if kind == "SovereigntyPolicy" else
                      "the resource decoding takes any text here, and the attestation check compares classes "
                      "without regard to case; the schema publishes the classes a policy can name")
            for w in words or []:
                cases.append(("%s %s %s" % (kind, path, w), set_member(base, path, w), None, False))
                cases.append(("%s %s %s" % (kind, path, w.capitalize()), set_member(base, path, w.capitalize()),
                              unlike(reason), True))
            if least is not None:
                cases.append(("%s %s %d" % (kind, path, least), set_member(base, path, least), None, False))
                cases.append(("%s %s %d" % (kind, path, least - 1), set_member(base, path, least - 1),
                              unlike(reason), True))
    return cases


def main():
    tool, crd_dir, schema_dir = sys.argv[1:4]
    files = []
    for path in sys.argv[4:]:
        if os.path.isdir(path):
            files += [os.path.join(path, f) for f in sorted(os.listdir(path)) if f.endswith((".yaml", ".json"))]
        else:
            files.append(path)
    failures = []
    crd_files = sorted(f for f in os.listdir(crd_dir) if f.endswith(".yaml") and f != "kustomization.yaml")
    crds = decode(tool, [os.path.join(crd_dir, f) for f in crd_files])
    kustomization = decode(tool, [os.path.join(crd_dir, "kustomization.yaml")])[0]["json"]
    if sorted(kustomization.get("resources", [])) != crd_files:
        failures.append("kustomization.yaml lists %r, not every definition %r" % (kustomization.get("resources"),
                                                                                  crd_files))
    validators = {"cluster": {}, "editor": {}}
    crd_schemas, preserved = {}, {}
    for crd in crds:
        spec = crd["json"]["spec"]
        kind = spec["names"]["kind"]
        paths = []
        crd_schemas[kind] = spec["versions"][0]["schema"]["openAPIV3Schema"]
        schema = plain_schema(crd_schemas[kind], "", paths)
        preserved[kind] = paths
        validators["cluster"][kind] = jsonschema.Draft4Validator(schema, format_checker=FORMATS)
    for name in sorted(n for n in os.listdir(schema_dir) if n != DOCUMENT_SCHEMA):
        with open(os.path.join(schema_dir, name), encoding="utf-8") as f:
            schema = json.load(f)
        jsonschema.Draft7Validator.check_schema(schema)
        validators["editor"][schema["title"]] = jsonschema.Draft7Validator(schema, format_checker=FORMATS)
    if sorted(validators["editor"]) != sorted(validators["cluster"]):
        failures.append("editor schemas for %s, definitions for %s" % (sorted(validators["editor"]),
                                                                       sorted(validators["cluster"])))

    # Only raw JSON members are left open.
    open_members = {k: v for k, v in preserved.items() if v}
    if open_members != {"A2APeer": [".spec.cardKeys.jwks"]}:
        failures.append("members left open: %r" % open_members)

    document = document_validator(schema_dir)

    # Shipped examples and test fixtures: every resource of the group is
    # decoded and validates, and every document of every file validates
    # against the schema that picks its kind.
    for doc in decode(tool, files):
        where = "%s document %d" % (doc["file"], doc["doc"])
        if "json" in doc and document_errors(document, doc["json"]):
            failures.append("%s: %s refuses it: %s" % (where, DOCUMENT_SCHEMA, document_errors(document, doc["json"])))
        if not doc["decoded"]:
            continue
        if doc["error"]:
            failures.append("%s: strict decoding refuses it: %s" % (where, doc["error"]))
            continue
        for schema in SCHEMAS:
            if doc["kind"] in validators[schema] and schema_error(validators, doc, schema):
                failures.append("%s: %s schema refuses it: %s" % (where, schema, schema_error(validators, doc, schema)))

    # A misspelt key in an example is refused by the editor schema, as the
    # strict decoding refuses it.
    with open(next(f for f in files if f.endswith(os.sep + "agent.yaml")), encoding="utf-8") as f:
        example = f.read()
    typo = decode(tool, ["-"], stdin=example.replace("\n  image:", "\n  imagee:", 1))[0]
    if not typo["error"] or '"imagee"' not in typo["error"]:
        failures.append("strict decoding takes a misspelt imagee: %s" % typo["error"])
    if not any("imagee" in e.message for e in validators["editor"]["Agent"].iter_errors(typo["json"])):
        failures.append("editor schema takes a misspelt imagee")

    # A misspelt key in the second document of a copy of an example, its
    # TrustTier, is reported by the schema that picks each document's kind
    # (an editor given a kind's schema in a modeline checks only the first).
    typo = decode(tool, ["-"], stdin=example.replace("\n  isolation:", "\n  isolaton:", 1))
    reported = [(d["kind"], document_errors(document, d["json"])) for d in typo]
    if [k for k, _ in reported] != ["Agent", "TrustTier"] or reported[0][1] or \
            not any("isolaton" in e for e in reported[1][1]):
        failures.append("%s on a TrustTier with a misspelt isolaton: %r" % (DOCUMENT_SCHEMA, reported))

    # The kind is picked by apiVersion and kind: every kind's document is
    # closed as its own schema closes it; in the group, only the served
    # version and the group's kinds are taken; other groups are not checked.
    picked = [({"apiVersion": GROUP_VERSION, "kind": kind, "replicas": 2}, True)
              for kind in sorted(validators["editor"])]
    picked += [
        ({"apiVersion": GROUP_VERSION, "kind": "Agnet"}, True),
        ({"apiVersion": "tolvin.dev/v1", "kind": "Agent"}, True),
        ({"apiVersion": GROUP_VERSION}, True),
        ({"apiVersion": GROUP_VERSION, "kind": "TrustTier", "spec": TIER}, False),
        ({"apiVersion": "apps/v1", "kind": "Deployment", "spec": {"replicas": 2}}, False),
        ({"apiVersion": "other.example/v9", "kind": "Agent", "replicas": 2}, False),
        ({"kind": "Agent", "replicas": 2}, False),
    ]
    for value, refused in picked:
        if bool(document_errors(document, value)) != refused:
            failures.append("%s %s %s" % (DOCUMENT_SCHEMA, "takes" if refused else "refuses", json.dumps(value)))

    # The fixed sets the tool's readings give meaning to are published: the
    # policy's enforcement modes, isolation classes and least retention, and
    # a tier's isolation class, which is one of the classes a policy names.
    bounded = {(kind, path): (words, least) for kind, schema in crd_schemas.items()
               for path, words, least in constrained(schema)}
    if sorted(bounded) != [("SovereigntyPolicy", ".spec.auditRetentionDays"),
                           ("SovereigntyPolicy", ".spec.enforcement"),
                           ("SovereigntyPolicy", ".spec.requireAttestationFor[]"),
                           ("TrustTier", ".spec.isolation")]:
        failures.append("enumerated or bounded members: %r" % sorted(bounded))
    elif bounded[("TrustTier", ".spec.isolation")] != bounded[("SovereigntyPolicy", ".spec.requireAttestationFor[]")]:
        failures.append("a tier's isolation classes differ from those a policy names")

    # The tables, all documents in one run of the decoder.
    table = [(n, d, e, True) for n, d, e in REFUSED] + [(n, d, e, False) for n, d, e in ACCEPTED]
    table += [(n, d, e, False) for n, d, e, _ in constrained_cases(crd_schemas)]
    policy_refuses = {n: r for n, _, _, r in constrained_cases(crd_schemas) if n.startswith("SovereigntyPolicy ")}
    # Each document after a separator, so that a first JSON document does
    # not make the whole stream one JSON value.
    stream = "".join("---\n" + (d if isinstance(d, str) else json.dumps(d)) + "\n" for _, d, _, _ in table)
    results = decode(tool, ["-"], stdin=stream)
    assert len(results) == len(table), "decode_check read %d documents, not %d" % (len(results), len(table))
    for (name, _, exception, refused), got in zip(table, results):
        decoder_refuses = got["error"] is not None
        if decoder_refuses != refused:
            failures.append("%s: strict decoding %s it (%s)" % (
                name, "refuses" if decoder_refuses else "accepts", got["error"]))
            continue
        if isinstance(exception, str):
            exception = unlike(exception)
        reason, excepted = exception if exception else (None, ())
        for schema in SCHEMAS:
            kind = got.get("kind")
            schema_refuses = kind not in validators[schema] or schema_error(validators, got, schema) is not None
            agree = schema_refuses == decoder_refuses
            if schema not in excepted and not agree:
                failures.append("%s: the %s schema %s it and names no exception" % (
                    name, schema, "refuses" if schema_refuses else "accepts"))
            if schema in excepted and agree:
                failures.append("%s: named as an exception for the %s schema (%s), but it agrees with the decoding"
                                % (name, schema, reason))
        # The schema that picks the kind agrees with the kind's own.
        if got.get("kind") in validators["editor"] and isinstance(got.get("json"), dict) and \
                got["json"].get("apiVersion", GROUP_VERSION) == GROUP_VERSION:
            value = {**got["json"], "apiVersion": GROUP_VERSION}
            if bool(document_errors(document, value)) != bool(schema_error(validators, got, "editor")):
                failures.append("%s: %s and the %s schema disagree" % (name, DOCUMENT_SCHEMA, got["kind"]))
        if name in policy_refuses and (got.get("policy") is not None) != policy_refuses[name]:
            failures.append("%s: the policy reading %s it (%s)" % (
                name, "refuses" if got.get("policy") else "accepts", got.get("policy")))

    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (len(table) + 1 - len(failures), len(failures)) if not failures
          else "%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
