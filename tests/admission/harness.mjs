// Holds the admission policies of deploy/admission to check-agent's verdicts.
//
//   node tests/admission/harness.mjs TOOL [--cases N] [--seed S] [--jobs J]
//
// 1. the Kubernetes library functions written here pass their documented
//    examples; deploy/admission is what tools/admission/generate.mjs writes;
// 2. every expression type-checks against the CRDs' schemas;
// 3. for every Agent (with its TrustTier) and SovereigntyPolicy of the tree's
//    examples and fixtures, and for N seeded generated cases, the admission
//    outcome (refused / warned / admitted) and the set of (code, field) equal
//    check-agent's, and so do the messages; a difference passes only when an
//    entry of `knownDifferences` explains it.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, existsSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { celEnv, parse, plan, isCelError, isCelList, isCelMap } from "@bufbuild/cel";
import { parseAllDocuments } from "yaml";
import { measure } from "./cost.mjs";
import { examples, k8sFuncs } from "./k8s-library.mjs";
import { checkExpression, show, typeOfCRD, types } from "./typecheck.mjs";
import { generate } from "./cases.mjs";
import { files as generatedFiles, agentCodes, tierCodes, tierPolicyNamespace, unquoted } from "../../tools/admission/generate.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..");
const started = Date.now();

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const tool = args.find((a, i) => !a.startsWith("--") && !(i > 0 && args[i - 1].startsWith("--")));
const caseCount = option("--cases", 10000);
const seed = option("--seed", 26);
const jobs = option("--jobs", 2);
if (!tool) {
  console.error("usage: harness.mjs TOOL [--cases N] [--seed S] [--jobs J]");
  process.exit(2);
}

let failures = 0;
const fail = (msg) => {
  failures++;
  if (failures <= 40) console.log("FAIL " + msg);
};

// --- Known differences ---------------------------------------------------------
//
// Each entry: what differs, why the API server's CEL does not do as
// check-agent does, and `explains(c, item)`: whether it accounts for one
// item of a case's difference, an item being a (code, field) pair found by
// one side only ({side, code, field}) or a code whose messages differ
// ({code, cluster, tool}). A case passes when every item is explained, and,
// where the outcomes differ, by an entry marked `outcome`.

// The texts of a case that a finding at `field` rests on.
function textsOf(c, code, field) {
  const spec = c.policy.spec ?? {};
  const agent = c.agent.spec ?? {};
  const tier = c.tier?.spec ?? {};
  if (code === "invalid-image" || code === "registry-not-allowed") return [agent.image ?? "", ...(spec.allowedRegistries ?? [])];
  if (code.startsWith("jurisdiction")) return [tier.jurisdiction ?? "", ...(spec.allowedJurisdictions ?? [])];
  if (code === "invalid-url" || code === "egress-not-allowed") {
    const urls = [agent.model?.endpoint, ...(agent.model?.fallbacks ?? []).map((f) => f.endpoint), ...(agent.tools ?? []).map((t) => t.upstreamURL)];
    return [...urls.filter((u) => typeof u === "string"), ...(spec.allowedEgressHosts ?? [])];
  }
  return [];
}

// A non-ASCII letter that check-agent's case mapping changes: lowering for
// images and hosts, raising for jurisdictions.
const cased = (code) => (s) =>
  [...s].some((ch) => ch > "\u007f" && (code.startsWith("jurisdiction") ? ch.toUpperCase() !== ch : ch.toLowerCase() !== ch));
// Characters that check-agent's quoting escapes (other characters than space
// of the Unicode categories C and Z) but the policies do not: neither
// strings.quote (the C escapes, U+0007 to U+000D) nor their own list.
const escapedByPolicies = new Set([...unquoted, 7, 8, 9, 10, 11, 12, 13]);
const rareUnprintable = (t) => [...t].some((ch) => ch !== " " && /[\p{C}\p{Z}]/u.test(ch) && !escapedByPolicies.has(ch.codePointAt(0)));

export const knownDifferences = [
  {
    name: "non-ASCII letter case",
    reason:
      "CEL's lowerAscii and upperAscii map ASCII letters only; check-agent maps every letter (registry hosts and repositories, egress hosts and patterns, jurisdictions)",
    outcome: true,
    explains: (c, item) => item.code !== "invalid-url" && textsOf(c, item.code, item.field).some(cased(item.code)),
  },
  {
    name: "more than 64 fallbacks",
    reason:
      "the API server's CEL has no counter to name a fallback's position, so positions come from a list of 64; an agent with more fallbacks is refused (fallback-limit) where check-agent checks every one",
    outcome: true,
    explains: (c, item) =>
      item.code === "fallback-limit" ||
      (item.side === "check-agent" && /^spec\.model\.fallbacks\[(6[4-9]|[7-9][0-9]|[1-9][0-9]{2,})\]/.test(item.field)) ||
      (item.cluster !== undefined && (c.agent.spec?.model?.fallbacks?.length ?? 0) > 64),
  },
  {
    name: "IPv4-mapped IPv6 prefix shorter than /96",
    reason:
      "the CIDR library refuses a prefix written with an IPv4-mapped address, so the cluster skips it; check-agent reads it, and below /96 it holds ordinary IPv6 addresses too",
    outcome: true,
    explains: (c, item) =>
      item.code === "egress-not-allowed" && item.side !== "check-agent" &&
      (c.policy.spec?.allowedEgressCIDRs ?? []).some((t) => /^::ffff:[0-9a-f.:]+\/([0-9]|[1-8][0-9]|9[0-5])$/i.test(t.trim())),
  },
  {
    name: "quoting of unprintable characters",
    reason:
      "the policies escape the control characters, the Unicode spaces and the common format characters as check-agent does; rarer unprintable characters (such as U+061C, or code points not yet assigned) stay as they are in the cluster's messages",
    explains: (c, item) => item.cluster !== undefined && textsOf(c, item.code, "").some(rareUnprintable),
  },
];

// --- 1. The library, and the shipped files --------------------------------------

const env = celEnv({ funcs: k8sFuncs });
for (const [expr, want] of examples) {
  const got = plan(env, parse(expr))();
  const plain = isCelList(got) ? [...got] : got;
  const okay = want === Error ? isCelError(got) : JSON.stringify(plain, (k, v) => (typeof v === "bigint" ? `${v}n` : v)) === JSON.stringify(want, (k, v) => (typeof v === "bigint" ? `${v}n` : v));
  if (!okay) fail(`library example ${expr}: got ${isCelError(got) ? "error " + got.message : String(plain)}`);
}

const admissionDir = join(root, "deploy", "admission");
for (const [name, text] of Object.entries(generatedFiles())) {
  const path = join(admissionDir, name);
  if (!existsSync(path) || readFileSync(path, "utf8") !== text) fail(`deploy/admission/${name} is not what tools/admission/generate.mjs writes: run node tools/admission/generate.mjs`);
}

// The fuzz corpus holds YAML that the yaml package warns about; the
// harness reads only the documents that are objects.
process.removeAllListeners("warning");
const readYAML = (path) =>
  parseAllDocuments(readFileSync(path, "utf8"), { version: "1.1" })
    .map((d) => d.toJS())
    .filter((d) => d !== null && typeof d === "object");

const shipped = ["agents.yaml", "trusttiers.yaml"].flatMap((f) => readYAML(join(admissionDir, f)));
const policies = shipped.filter((o) => o.kind === "ValidatingAdmissionPolicy");
const bindings = shipped.filter((o) => o.kind === "ValidatingAdmissionPolicyBinding");

// --- 2. Types -----------------------------------------------------------------------

const crd = (plural) => readYAML(join(root, "deploy", "crds", `tolvin.dev_${plural}.yaml`))[0];
const crdTypes = { agents: typeOfCRD(crd("agents")), trusttiers: typeOfCRD(crd("trusttiers")) };
const paramType = typeOfCRD(crd("sovereigntypolicies"));
let expressionCount = 0;

const compiled = policies.map((p) => {
  const resource = p.spec.matchConstraints.resourceRules[0].resources[0];
  const binding = bindings.find((b) => b.spec.policyName === p.metadata.name);
  const varFields = new Map();
  const scope = {
    object: crdTypes[resource],
    oldObject: crdTypes[resource],
    params: paramType,
    request: types.dyn,
    namespaceObject: types.dyn,
    authorizer: types.dyn,
    variables: types.object("variables", varFields),
  };
  const typed = (expr, want, what) => {
    expressionCount++;
    const { type, errors } = checkExpression(expr, scope);
    for (const e of errors) fail(`${p.metadata.name} ${what}: ${e}`);
    if (want && !(type.k === want || type.k === "dyn")) fail(`${p.metadata.name} ${what}: type ${show(type)}, want ${want}`);
    return plan(env, parse(expr));
  };
  const variables = p.spec.variables.map((v) => {
    const evaluate = typed(v.expression, null, `variable ${v.name}`);
    varFields.set(v.name, checkExpression(v.expression, scope).type);
    return { name: v.name, text: v.expression, evaluate };
  });
  const validations = p.spec.validations.map((v, i) => ({
    code: (resource === "agents" ? agentCodes : tierCodes)[i],
    evaluate: typed(v.expression, "bool", `validation ${i}`),
    message: typed(v.messageExpression, "string", `messageExpression ${i}`),
    fallback: v.message,
  }));
  return { name: p.metadata.name, resource, actions: binding.spec.validationActions, paramRef: binding.spec.paramRef, variables, validations };
});

for (const c of compiled) {
  if (c.paramRef.parameterNotFoundAction !== "Allow") fail(`${c.name}: a namespace without a SovereigntyPolicy must admit`);
  if (c.resource === "trusttiers" && c.paramRef.namespace !== tierPolicyNamespace) fail(`${c.name}: tiers take their policies from ${tierPolicyNamespace}`);
}

// --- Evaluation as the API server does it ----------------------------------------------

// JSON values as CEL sees them: integers as int.
const toCel = (v) =>
  Array.isArray(v) ? v.map(toCel) : v !== null && typeof v === "object" ? new Map(Object.entries(v).map(([k, x]) => [k, toCel(x)])) : Number.isInteger(v) ? BigInt(v) : v;
const plain = (v) => (isCelList(v) ? [...v].map(plain) : isCelMap(v) ? Object.fromEntries([...v].map(([k, x]) => [k, plain(x)])) : v);

const costs = { max: 0, maxCase: "", perPolicy: [] };

// One policy on one object with one param: the failed validations, each
// with its code, its (code, field) pairs and its message; the cost spent.
// The deny and warn sides of a kind share their variables but `skip`: each
// text is evaluated once per object and param (`memo`), as the API server
// evaluates each variable of a policy at most once.
function evaluatePolicy(c, object, param, memo) {
  const vars = new Map();
  const base = { object: toCel(object), oldObject: null, params: toCel(param), request: new Map(), variables: vars };
  let cost = 0;
  for (const v of c.variables) {
    const { result, cost: spent } = memo.has(v.text) && v.name !== "skip" ? memo.get(v.text) : measure(() => v.evaluate(base));
    memo.set(v.text, { result, cost: spent });
    cost += spent;
    if (!isCelError(result)) vars.set(v.name, result);
    else if (process.env.ADMISSION_DEBUG) console.log(`variable ${v.name}: ${result.message}`);
  }
  const failed = [];
  for (const v of c.validations) {
    const { result, cost: spent } = measure(() => v.evaluate(base));
    cost += spent;
    if (result === true) continue;
    const { result: message, cost: more } = measure(() => v.message(base));
    cost += more;
    const findings = vars.has("findings") ? plain(vars.get("findings")).filter((f) => f.code === v.code) : [];
    failed.push({
      code: v.code,
      error: isCelError(result) ? result.message : null,
      pairs: findings.map((f) => `${f.code} ${f.field}`),
      message: typeof message === "string" && message.trim() !== "" && !message.includes("\n") ? message : v.fallback,
    });
  }
  return { failed, cost };
}

// The verdict of the cluster on a case: the agent's policies, then the tier's.
function admit(kase) {
  const deny = [];
  const warn = [];
  let cost = 0;
  const memos = { agents: new Map(), trusttiers: new Map() };
  for (const c of compiled) {
    const object = c.resource === "agents" ? kase.agent : kase.tier;
    if (object === null) continue;
    const r = evaluatePolicy(c, object, kase.policy, memos[c.resource]);
    cost = Math.max(cost, r.cost);
    (c.actions.includes("Deny") ? deny : warn).push(...r.failed);
  }
  if (cost > costs.max) {
    costs.max = cost;
    costs.maxCase = kase.name;
  }
  const failed = deny.length > 0 ? deny : warn;
  return {
    outcome: deny.length > 0 ? "refused" : warn.length > 0 ? "warned" : "admitted",
    errors: failed.filter((f) => f.error).map((f) => `${f.code}: ${f.error}`),
    pairs: new Set(failed.flatMap((f) => f.pairs)),
    messages: Object.fromEntries(failed.map((f) => [f.code, f.message])),
    cost,
  };
}

// --- check-agent, many cases per process start ----------------------------------------------

async function runTool(cases) {
  const dir = mkdtempSync(join(tmpdir(), "admission-"));
  try {
    const lists = Array.from({ length: jobs }, () => []);
    cases.forEach((k, i) => {
      const d = join(dir, String(i));
      mkdirSync(d);
      writeFileSync(join(d, "policy.json"), JSON.stringify(k.policy));
      writeFileSync(join(d, "agent.json"), JSON.stringify(k.agent));
      if (k.tier) writeFileSync(join(d, "tier.json"), JSON.stringify(k.tier));
      lists[i % jobs].push(d);
    });
    const script = `
      run() {
        while IFS= read -r d; do
          if [ -f "$d/tier.json" ]; then set -- -tier "$d/tier.json"; else set --; fi
          "$TOOL" check-agent -policy "$d/policy.json" -agent "$d/agent.json" "$@" -o json > "$d/out" 2> "$d/err"
          echo $? > "$d/rc"
        done < "$1"
      }
      ${lists.map((_, j) => `run "$DIR/list${j}" &`).join("\n")}
      wait`;
    lists.forEach((l, j) => writeFileSync(join(dir, `list${j}`), l.join("\n") + "\n"));
    await new Promise((done, failed) => {
      const child = spawn("bash", ["-c", script], { env: { ...process.env, TOOL: tool, DIR: dir }, stdio: "inherit" });
      child.on("error", failed);
      child.on("exit", (code) => (code === 0 ? done() : failed(new Error(`the check-agent runs ended with status ${code}`))));
    });
    return cases.map((k, i) => {
      const d = join(dir, String(i));
      const rc = Number(readFileSync(join(d, "rc"), "utf8"));
      const out = readFileSync(join(d, "out"), "utf8");
      if (rc > 1 || (rc === 1 && out === "")) return { failure: `check-agent status ${rc}: ${readFileSync(join(d, "err"), "utf8").trim()}` };
      const report = JSON.parse(out);
      const violations = report.violations ?? [];
      const messages = {};
      for (const v of violations) {
        const line = `[${v.code}] ${v.field ? v.field + ": " : ""}${v.message}`;
        messages[v.code] = messages[v.code] ? messages[v.code] + "; " + line : line;
      }
      return {
        outcome: rc === 1 ? "refused" : violations.length > 0 ? "warned" : "admitted",
        pairs: new Set(violations.map((v) => `${v.code} ${v.field ?? ""}`)),
        messages,
      };
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// --- 3. Cases ----------------------------------------------------------------------------------

// Every Agent, TrustTier and SovereigntyPolicy of the tree's examples and
// fixtures; an agent goes with the tier of its own file, else with each
// tier found, and without one.
function treeCases() {
  const dirs = ["examples", "examples/exported", "examples/exported/support", "tests/resources", "fuzz/corpus/resources", "fuzz/corpus/yaml_to_json", "fuzz/corpus/policy"];
  const found = { SovereigntyPolicy: [], Agent: [], TrustTier: [] };
  for (const d of dirs) {
    for (const f of readdirSync(join(root, d))) {
      if (!/\.(ya?ml|json)$/.test(f)) continue;
      let docs;
      try {
        docs = readYAML(join(root, d, f));
      } catch {
        continue;
      }
      const objects = docs.flatMap((o) => (o.kind === "List" ? o.items ?? [] : [o]));
      for (const o of objects) {
        if (o && found[o.kind] && schemaValid(o)) found[o.kind].push({ file: `${d}/${f}`, object: o });
      }
    }
  }
  const cases = [];
  for (const p of found.SovereigntyPolicy) {
    for (const a of found.Agent) {
      const own = found.TrustTier.filter((t) => t.file === a.file);
      const tiers = own.length > 0 ? own : [...found.TrustTier, null];
      for (const t of tiers) {
        cases.push({ name: `${p.file} + ${a.file}${t ? " + " + t.file : ""}`, policy: p.object, agent: a.object, tier: t ? t.object : null });
      }
    }
  }
  return { cases, counts: Object.fromEntries(Object.entries(found).map(([k, v]) => [k, v.length])) };
}

// What the API server would store: the CRD's schema holds (types, enums,
// required members, no unknown members).
const schemas = {
  Agent: crd("agents"),
  TrustTier: crd("trusttiers"),
  SovereigntyPolicy: crd("sovereigntypolicies"),
};
function conforms(v, s) {
  if (v === null || v === undefined) return true;
  if (s["x-kubernetes-int-or-string"]) return typeof v === "string" || Number.isInteger(v);
  switch (s.type) {
    case "string":
      return typeof v === "string" && (!s.enum || s.enum.includes(v));
    case "integer":
      return Number.isInteger(v) && (s.minimum === undefined || v >= s.minimum);
    case "number":
      return typeof v === "number";
    case "boolean":
      return typeof v === "boolean";
    case "array":
      return Array.isArray(v) && v.every((x) => conforms(x, s.items ?? {}));
    case "object": {
      if (typeof v !== "object" || Array.isArray(v)) return false;
      if ((s.required ?? []).some((k) => v[k] === undefined)) return false;
      if (s.properties) return Object.entries(v).every(([k, x]) => s.properties[k] !== undefined && conforms(x, s.properties[k]));
      if (s.additionalProperties && typeof s.additionalProperties === "object") return Object.values(v).every((x) => conforms(x, s.additionalProperties));
      return true;
    }
    default:
      return true;
  }
}
function schemaValid(o) {
  const s = schemas[o.kind].spec.versions[0].schema.openAPIV3Schema;
  return conforms({ ...o, metadata: {} }, s);
}

function compare(kase, cluster, tool) {
  if (tool.failure) return [fail(`${kase.name}: ${tool.failure}`)];
  if (cluster.errors.length > 0) return [fail(`${kase.name}: evaluation error ${cluster.errors.join("; ")}`)];
  const items = [];
  const split = (p) => ({ code: p.slice(0, p.indexOf(" ")), field: p.slice(p.indexOf(" ") + 1) });
  for (const p of cluster.pairs) if (!tool.pairs.has(p)) items.push({ side: "cluster", ...split(p) });
  for (const p of tool.pairs) if (!cluster.pairs.has(p)) items.push({ side: "check-agent", ...split(p) });
  for (const code of Object.keys(cluster.messages)) {
    if (tool.messages[code] !== undefined && tool.messages[code] !== cluster.messages[code]) items.push({ code, cluster: cluster.messages[code], tool: tool.messages[code] });
  }
  if (items.length === 0 && cluster.outcome === tool.outcome) return ["agree"];
  const used = new Set();
  let outcomeExplained = cluster.outcome === tool.outcome;
  const unexplained = items.filter((item) => {
    const k = process.env.ADMISSION_STRICT ? undefined : knownDifferences.find((d) => d.explains(kase, item));
    if (!k) return true;
    used.add(k.name);
    if (k.outcome && item.side) outcomeExplained = true;
    return false;
  });
  if (unexplained.length === 0 && outcomeExplained) return [...used];
  const lines = [
    `${kase.name}: cluster ${cluster.outcome}, check-agent ${tool.outcome}`,
    ...unexplained.map((d) =>
      d.side ? `  only ${d.side}: ${d.code} ${d.field}` : `  message ${d.code}:\n    cluster:     ${d.cluster}\n    check-agent: ${d.tool}`,
    ),
    `  policy ${JSON.stringify(kase.policy.spec)}`,
    `  agent ${JSON.stringify(kase.agent.spec)}`,
    `  tier ${JSON.stringify(kase.tier?.spec ?? null)}`,
  ];
  fail(lines.map((l) => (l.length > 1500 ? l.slice(0, 1500) + " ..." : l)).join("\n"));
  return ["disagree"];
}

const tree = treeCases();
const generated = generate(seed, caseCount);
for (const k of generated) {
  for (const o of [k.policy, k.agent, k.tier]) if (o && !schemaValid(o)) fail(`${k.name}: the generator made a ${o.kind} that the CRD refuses`);
}
const all = [...tree.cases, ...generated];
// check-agent runs in the background while the cluster's verdicts are taken.
const running = runTool(all);
const admissions = all.map(admit);
const verdicts = await running;
const tally = new Map();
const outcomes = new Map();
all.forEach((k, i) => {
  for (const r of compare(k, admissions[i], verdicts[i])) tally.set(r, (tally.get(r) ?? 0) + 1);
  if (verdicts[i].outcome) outcomes.set(verdicts[i].outcome, (outcomes.get(verdicts[i].outcome) ?? 0) + 1);
});

// --- Cost ------------------------------------------------------------------------------------------
//
// The cost of the agent policy as the endpoints, host patterns and CIDRs
// grow, each endpoint matched by nothing (every pattern or prefix tried),
// half of them host names against glob patterns, half IPv4 literals against
// the prefixes. The API server stops an expression past 1,000,000 units and
// a policy's evaluation past 10,000,000.
function costOf(endpoints, hosts, prefixes) {
  const policy = {
    apiVersion: "tolvin.dev/v1alpha1",
    kind: "SovereigntyPolicy",
    metadata: { name: "p", namespace: "n" },
    spec: {
      allowedRegistries: ["registry.eu.example.com"],
      allowedEgressHosts: Array.from({ length: hosts }, (_, i) => `h${i}-[a-z]*.tools.example.com`),
      allowedEgressCIDRs: Array.from({ length: prefixes }, (_, i) => `10.${i % 256}.0.0/16`),
    },
  };
  const tools = Array.from({ length: endpoints }, (_, i) => ({
    name: `t${i}`,
    upstreamURL: i % 2 === 0 ? `https://service-${i}.outside.example.org:8443/mcp/v1` : `http://192.168.${i % 256}.${(i * 7) % 256}:9000/mcp`,
  }));
  const agent = {
    apiVersion: "tolvin.dev/v1alpha1",
    kind: "Agent",
    metadata: { name: "a", namespace: "n" },
    spec: { image: "registry.eu.example.com/agents/planner:1.4", tier: "t", tools },
  };
  return admit({ name: `cost ${endpoints}x${hosts}x${prefixes}`, policy, agent, tier: null }).cost;
}
const costRows = [];
for (const [e, h, c] of [[1, 1, 1], [10, 1, 1], [10, 10, 10], [10, 50, 50], [50, 10, 10], [100, 10, 10], [100, 50, 50], [200, 100, 100]]) {
  costRows.push(`  ${e} endpoints, ${h} host patterns, ${c} CIDRs: ${costOf(e, h, c)}`);
}

// --- Report --------------------------------------------------------------------------------------

const seconds = ((Date.now() - started) / 1000).toFixed(1);
console.log(`expressions type-checked: ${expressionCount} in ${policies.length} policies`);
console.log(`tree cases: ${tree.cases.length} (${Object.entries(tree.counts).map(([k, v]) => `${v} ${k}`).join(", ")})`);
console.log(`generated cases: ${generated.length} (seed ${seed})`);
console.log(`check-agent outcomes: ${[...outcomes].map(([k, v]) => `${v} ${k}`).join(", ")}`);
console.log(`agreed: ${tally.get("agree") ?? 0}`);
for (const k of knownDifferences) console.log(`known difference "${k.name}": ${tally.get(k.name) ?? 0}`);
console.log(`highest cost of one policy evaluation: ${costs.max} (${costs.maxCase})`);
console.log(`cost of the agent policy, nothing matching:\n${costRows.join("\n")}`);
console.log(`time: ${seconds} s`);
const cases = all.length;
console.log(`admission: ${failures === 0 ? cases : cases - Math.min(cases, failures)} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
