// Seeded cases: a SovereigntyPolicy, an Agent and (mostly) its TrustTier,
// each as the cluster would store it (valid under its kind's schema), with
// the texts drawn from pools that reach every branch of the rules: host
// patterns of every kind, CIDRs of both families, IPv6 literals with zones
// and IPv4-mapped forms, ports, userinfo, letter case, trailing dots,
// schemes, registries, digests, jurisdictions, isolation classes and
// enforcement.

// mulberry32: small, fast, and the same on every machine.
export function rng(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const r = {
    next,
    int: (n) => Math.floor(next() * n),
    pick: (xs) => xs[Math.floor(next() * xs.length)],
    chance: (p) => next() < p,
    some: (xs, max) => Array.from({ length: Math.floor(next() * (max + 1)) }, () => r.pick(xs)),
  };
  return r;
}

const hostNames = [
  "llm.eu.example.com", "api.llm.us.example.com", "search.tools.eu.example.com", "tools.eu.example.com",
  "LLM.EU.Example.COM", "llm.eu.example.com.", "llm.eu.example.com..", "a.b.tools.eu.example.com",
  "example.com", "api.example.com", "apx.example.com", "bpi.example.com", "api-1.example.com", "ap.example.com",
  "tools.svc", "tools.ns.svc.cluster.local", "localhost", "tools", "agent-gateway",
  "xn--bcher-kva.example", "bücher.example", "BÜCHER.example", "under_score.example.com", "a!$&'()*+,;=.example",
  "010.1.2.3", "1.2.3", "10.1.2.3.", "1.2.3.4..", ".", "",
];
const ipHosts = [
  "10.1.2.3", "10.255.0.1", "192.168.1.1", "172.16.5.4", "8.8.8.8", "127.0.0.1", "0.0.0.0", "255.255.255.255",
  "[::1]", "[2001:db8::1]", "[2001:DB8::1]", "[fd12:3456::1]", "[fe80::1%25eth0]", "[fe80::1%25eth0.]", "[fe80::1%25.]",
  "[fe80::1%25]", "[fe80::1%eth0]", "[fe80::1%25e%2541]", "[::ffff:10.1.2.3]", "[::FFFF:A01:203]",
  "[0:0:0:0:0:ffff:10.1.2.3]", "[0::ffff:192.168.1.1]", "[::ffff:8.8.8.8]", "[::ffff:ffff:ffff]", "[::fffe:10.1.2.3]",
  "[::10.1.2.3]", "[1.2.3.4]", "[::1", "[]", "[1:2:3:4:5:6:7:8:9]", "[1::2::3]", "[::ffff:010.1.2.3]", "[fe80::1%25eth0]x",
];
const schemes = ["https", "https", "https", "http", "HTTPS", "Http", "ftp", "h ttp", "", "1http"];
const separators = ["://", "://", "://", "://", ":", ":/", ""];
const userinfos = ["", "", "", "", "", "user:pw@", "@", "us%zz@", "us%41@", "a@b@", "us er@", "u:p@"];
const ports = ["", "", "", ":443", ":8080", ":", ":abc", ":44a"];
const paths = ["", "", "/v1", "/v1/chat", "/a%zz", "/%41", "/a b", "//x"];
const tails = ["", "", "", "?q=1", "#frag", "#%zz", "?a=%zz", "?x#y"];
const wrappers = [(u) => u, (u) => u, (u) => u, (u) => u, (u) => ` ${u} `, (u) => `\t${u}\n`, (u) => u + "\u0001", (u) => "\u00a0" + u];

function url(r) {
  if (r.chance(0.04)) return r.pick(["", " ", "not a url", ":8080", "//host/x", "mailto:x@example.com", "https:", "https://", "http:/x"]);
  const host = r.chance(0.35) ? r.pick(ipHosts) : r.pick(hostNames);
  const text = r.pick(schemes) + r.pick(separators) + r.pick(userinfos) + host + r.pick(ports) + r.pick(paths) + r.pick(tails);
  return r.pick(wrappers)(text);
}

const hostPatterns = [
  "*", "*.", "*.example.com", "*.eu.example.com", "*.tools.eu.example.com", "llm.eu.example.com", "LLM.EU.EXAMPLE.COM.",
  " llm.eu.example.com ", "\tllm.eu.example.com", "example.com", "api.example.com", "a*", "*ample.com", "**.example.com",
  "api-?.example.com", "ap?.example.com", "[a-c]pi.example.com", "[^a]pi.example.com", "[z-a]pi.example.com",
  "[z-ab]pi.example.com", "[a-]pi.example.com", "[]a]pi.example.com", "[\\]a]pi.example.com", "ap[", "api.\\example.com",
  "api\\.example.com", "\\", "*.svc.cluster.local", "tools.svc", "localhost", "tools", "10.1.2.3", "[::1]", "fe80::1",
  "*.*.example.com", "x.*.example.com", "a[.]b", "bücher.example", "BÜCHER.example", "[b-b]ücher.example", "", "  ",
  "under_score.example.com", "*.example.com.", "[^]x", "[!a]pi.example.com", "a*.tools.eu.example.com", "?",
];
const cidrs = [
  "10.0.0.0/8", "10.1.2.3/8", "10.1.2.0/24", "192.168.0.0/16", "172.16.0.0/12", "0.0.0.0/0", "8.8.8.8/32", "127.0.0.0/8",
  " 10.0.0.0/8 ", "10.0.0.0", "10.0.0.0/33", "010.0.0.0/8", "10.0.0.0/08", "10.0.0.0/+8", "garbage", "",
  "::/0", "fd00::/8", "2001:db8::/32", "2001:db8::1/32", "fe80::/10", "::1/128", "fe80::%eth0/64", "::ffff:10.0.0.0/104",
  "::ffff:0:0/96", "::ffff:0:0/64", "::fffe:0:0/96", "::/1", "2001:DB8::/32", "::10.1.2.3/128",
];
const registries = [
  "registry.eu.example.com", "ghcr.io/example-org", "GHCR.IO/example-org", "ghcr.io/Example-Org", "ghcr.io/example",
  "docker.io", "docker.io/library", "index.docker.io", "registry-1.docker.io/acme", "docker.io/nginx", "localhost:5000",
  " quay.io/team/ ", "quay.io/team/", "", "  ", "/", "ghcr.io/example-org/", "Registry.EU.example.com",
];
const imageRegistries = ["", "", "registry.eu.example.com/", "ghcr.io/", "GHCR.IO/", "docker.io/", "index.docker.io/", "registry-1.docker.io/", "localhost/", "localhost:5000/", "LOCALHOST/", "quay.io/", "reg.example.com:5000/"];
const imagePaths = ["agents/planner", "example-org/assistant", "example-org-evil/assistant", "example/research", "nginx", "library/nginx", "acme/x", "team/y", "Agents/planner", "agents/Planner", "agents/plänner", "agents/PLÄNNER", "agents//planner", "agents/", "/agents", ""];
const tags = ["", "", ":1.4", ":latest", ":", ":V1"];
const hex = "0123456789abcdef";
function digest(r) {
  const d = Array.from({ length: 64 }, () => r.pick([...hex])).join("");
  return r.pick(["", "", "", `@sha256:${d}`, `@sha256:${d.toUpperCase()}`, `@sha256:${d.slice(1)}`, `@sha512:${d}`, "@latest", "@", `@sha256:${d}x`]);
}
function image(r) {
  if (r.chance(0.03)) return r.pick(["", "  ", "docker.io/a b", "https://ghcr.io/x", "a\tb"]);
  const ref = r.pick(imageRegistries) + r.pick(imagePaths) + r.pick(tags) + digest(r);
  return r.chance(0.1) ? ` ${ref} ` : ref;
}
const jurisdictions = ["EU", "eu", "CH", "EU-DE", "eu-de", " EU ", "EUROPE", "DE", "US", "EU-", "", " ", "Eü"];
const isolations = ["gvisor", "microvm", "confidential"];
const toolNames = ["search", "calc", "crm", "mail", "search"];

const maybe = (r, p, f) => (r.chance(p) ? f() : undefined);
const strip = (o) => JSON.parse(JSON.stringify(o));

export function generate(seed, count) {
  const r = rng(seed);
  const cases = [];
  for (let n = 0; n < count; n++) {
    const spec = {
      jurisdiction: maybe(r, 0.3, () => r.pick(["EU", "CH", ""])),
      allowedJurisdictions: maybe(r, 0.6, () => r.some(jurisdictions, 3)),
      allowedRegistries: maybe(r, 0.7, () => r.some(registries, 3)),
      allowedEgressHosts: maybe(r, 0.75, () => r.some(hostPatterns, 4)),
      allowedEgressCIDRs: maybe(r, 0.5, () => r.some(cidrs, 3)),
      requireAttestationFor: maybe(r, 0.4, () => r.some(isolations, 2)),
      enforcement: maybe(r, 0.7, () => r.pick(["enforce", "audit"])),
    };
    const policy = strip({
      apiVersion: "tolvin.dev/v1alpha1",
      kind: "SovereigntyPolicy",
      metadata: { name: "policy", namespace: "agents" },
      spec: r.chance(0.02) ? undefined : spec,
    });
    const tools = maybe(r, 0.6, () =>
      r.some([0, 1, 2], 3).map(() =>
        r.chance(0.15) ? { name: r.pick(toolNames), serverRef: { name: "mcp" } } : { name: r.pick(toolNames), upstreamURL: r.chance(0.05) ? "" : url(r) },
      ),
    );
    const model = maybe(r, 0.9, () => ({
      provider: "openai",
      endpoint: maybe(r, 0.9, () => (r.chance(0.05) ? "" : url(r))),
      fallbacks: maybe(r, 0.4, () => r.some([0], 3).map(() => ({ endpoint: r.chance(0.05) ? "" : url(r) }))),
    }));
    const agent = strip({
      apiVersion: "tolvin.dev/v1alpha1",
      kind: "Agent",
      metadata: { name: "agent", namespace: "agents" },
      spec: { image: image(r), tier: "tier", model, tools },
    });
    const tier = r.chance(0.85)
      ? strip({
          apiVersion: "tolvin.dev/v1alpha1",
          kind: "TrustTier",
          metadata: { name: "tier" },
          spec: {
            runtimeClassName: "gvisor",
            isolation: r.pick(isolations),
            jurisdiction: maybe(r, 0.85, () => r.pick(jurisdictions)),
            attestationRequired: maybe(r, 0.6, () => r.chance(0.5)),
          },
        })
      : null;
    cases.push({ name: `generated ${seed}/${n}`, policy, agent, tier });
  }
  // An agent with more fallbacks than the cluster names.
  const many = JSON.parse(JSON.stringify(cases[0]));
  many.name = `generated ${seed}/many fallbacks`;
  many.agent.spec.model = { endpoint: "https://llm.eu.example.com/v1", fallbacks: Array.from({ length: 70 }, (_, i) => ({ endpoint: `https://f${i}.example.com` })) };
  cases.push(many);
  return cases;
}
