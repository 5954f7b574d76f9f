// Writes deploy/admission/: the ValidatingAdmissionPolicies that carry a
// SovereigntyPolicy's rules into the API server, with their bindings.
//
// Each rule is written once, below. A binding's actions are fixed and a
// policy's expressions are shared by all its bindings, so every policy is
// written twice from the same rules: a deny side whose variable `skip` holds
// for a param under audit, and a warn side whose `skip` holds for every other
// param. The validations are the same text in both.
//
//   node tools/admission/generate.mjs [OUT_DIR]    (default deploy/admission)
//
// No package beyond node itself: the YAML is written by hand.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const group = "tolvin.dev";
const version = "v1alpha1";

// The namespace whose SovereigntyPolicies judge TrustTiers: a tier is
// cluster-wide, so it has no namespace of its own to take them from.
export const tierPolicyNamespace = "tolvin-system";

// Fallback positions are named in a finding's field, and the expressions of
// the API server have no counter: the positions come from this list. An
// agent with more fallbacks is refused (fallback-limit).
export const maxFallbacks = 64;

// --- Building blocks ------------------------------------------------------

// A CEL string literal holding `s` exactly (raw strings cannot hold every
// text, so the ordinary form with escapes is used).
function lit(s) {
  return "'" + s.replace(/\\/g, "\\\\").replace(/'/g, "\\'") + "'";
}

// Regular expressions (RE2), as CEL literals.
const re = {
  // A URL text with a control character is no URL.
  control: lit("[\\x00-\\x1f\\x7f]"),
  scheme: lit("^[A-Za-z][A-Za-z0-9+.-]*:"),
  ipv4: lit("^(?:(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$"),
  ipv4Prefix: lit(
    "^(?:(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])/(?:3[0-2]|[12]?[0-9])$",
  ),
  // The head of an IPv4-mapped IPv6 address, up to and with its "ffff:"
  // group: five zero groups, written out or shortened by "::".
  mappedHead: lit("^(?:(?:0{1,4}:){5}|::(?:0{1,4}:)*|(?:0{1,4}:)+:(?:0{1,4}:)*)ffff:"),
  // The first "%" that opens no two-digit hexadecimal escape, with what
  // follows it (up to two characters).
  badEscape: lit("(?s)%(?:.?$|[^0-9A-Fa-f].|[0-9A-Fa-f][^0-9A-Fa-f])"),
  userinfoChars: lit("^[A-Za-z0-9._~!$&'()*+,;=:%@-]*$"),
  notZoneChar: lit("[^A-Za-z0-9._~!$&'()*+,;=-]"),
  notHostChar: lit("[^A-Za-z0-9._~!$&'()*+,;=\\x{80}-\\x{10FFFF}-]"),
  digits: lit("^[0-9]*$"),
  globChars: lit("[*?\\[]"),
  // A well-formed glob: escapes, closed classes of members and ranges
  // (an unescaped "-" or "]" starts no member), other characters.
  globWellFormed: lit(
    "^(?s:\\\\.|\\[\\^?(?:(?:\\\\.|[^\\\\\\]-])(?:-(?:\\\\.|[^\\\\\\]-]))?)+\\]|[^\\\\\\[])*$",
  ),
  globToken: lit("(?s:\\\\.|\\[(?:\\\\.|[^\\\\\\]])*\\]|.)"),
  classMember: lit("(?s:(?:\\\\.|[^\\\\-])(?:-(?:\\\\.|[^\\\\-]))?)"),
  classPart: lit("(?s:\\\\.|.)"),
  asciiPunct: lit("^[!-/:-@\\[-`{-~]$"),
  upperCase: lit("[\\p{Lu}\\p{Lt}]"),
  sha256: lit("^sha256:[0-9a-f]{64}$"),
  imageSpace: lit("[ \\t\\n]"),
};

// A text in double quotes as check-agent quotes it: strings.quote escapes
// quotes, backslashes and the C escapes (\a \b \f \n \r \t \v); the other
// control characters and the invisible ones (spaces other than " ", format
// characters, line and paragraph separators) become \x.. or \u.... here.
export const unquoted = [
  ...range(0x00, 0x06), ...range(0x0e, 0x1f), 0x7f, ...range(0x80, 0xa0), 0xad, 0x1680, ...range(0x2000, 0x200f),
  ...range(0x2028, 0x202f), ...range(0x205f, 0x206f), 0x3000, 0xfeff,
];
function range(a, b) {
  return Array.from({ length: b - a + 1 }, (_, i) => a + i);
}
// The escape as a CEL literal's text: a backslash (written twice), then x.. or u.....
const escapeOf = (c) => (c < 0x80 ? "\\\\x" + c.toString(16).padStart(2, "0") : "\\\\u" + c.toString(16).padStart(4, "0"));
const celChar = (c) => "\\u" + c.toString(16).padStart(4, "0");
const quote = (x) => `strings.quote(${x})` + unquoted.map((c) => `.replace('${celChar(c)}', '${escapeOf(c)}')`).join("");

// A character of a glob, as a literal of a regular expression.
const asRegexChar = (c) => `(${c}.matches(${re.asciiPunct}) ? '\\\\' + ${c} : ${c})`;
// A class part without its escape.
const unescaped = (c) => `(${c}.startsWith('\\\\') ? ${c}.substring(1) : ${c})`;

// The 32-bit value of a dotted IPv4 text.
const ipv4Value = (s) =>
  `(int(${s}.split('.')[0]) * 16777216 + int(${s}.split('.')[1]) * 65536 + int(${s}.split('.')[2]) * 256 + int(${s}.split('.')[3]))`;
const dotted = (v) =>
  `(string(${v} / 16777216) + '.' + string(${v} / 65536 % 256) + '.' + string(${v} / 256 % 256) + '.' + string(${v} % 256))`;

const has = (path) => {
  // has(a.b) && has(a.b.c) ... for each step of a path below its root.
  const parts = path.split(".");
  const out = [];
  for (let i = 2; i <= parts.length; i++) out.push(`has(${parts.slice(0, i).join(".")})`);
  return out.join(" && ");
};

const finding = (code, field, message) => `{'code': '${code}', 'field': ${field}, 'message': ${message}}`;

// A list variable whose elements are maps, grown one stage at a time: each
// stage keeps the keys of the one before and adds its own, which may use them.
function stages(name, from, keysBefore, steps) {
  const vars = [];
  let keys = [...keysBefore];
  let source = from;
  steps.forEach((step, i) => {
    const stageName = i === steps.length - 1 ? name : `${name}${i + 1}`;
    const entries = keys.map((k) => `'${k}': e.${k}`);
    for (const [k, expr] of Object.entries(step)) entries.push(`'${k}': ${expr}`);
    vars.push({ name: stageName, expression: `${source}.map(e, {\n  ${entries.join(",\n  ")}\n})` });
    keys = keys.concat(Object.keys(step));
    source = `variables.${stageName}`;
  });
  return vars;
}

// --- The param -------------------------------------------------------------

const paramVariables = (side) => [
  {
    name: "skip",
    expression:
      side === "deny"
        ? "has(params.spec) && has(params.spec.enforcement) && params.spec.enforcement == 'audit'"
        : "!(has(params.spec) && has(params.spec.enforcement) && params.spec.enforcement == 'audit')",
  },
];

// --- Agents: the image ------------------------------------------------------

const quotedImage = "variables.imageQuoted";
const imageVariables = [
  { name: "imageRef", expression: `${has("object.spec.image")} ? object.spec.image : ''` },
  { name: "imageText", expression: "variables.imageRef.trim()" },
  { name: "imageQuoted", expression: quote("variables.imageRef") },
  { name: "imageAt", expression: "variables.imageText.indexOf('@')" },
  { name: "imageDigest", expression: "variables.imageAt >= 0 ? variables.imageText.substring(variables.imageAt + 1) : ''" },
  { name: "imageTagged", expression: "variables.imageAt >= 0 ? variables.imageText.substring(0, variables.imageAt) : variables.imageText" },
  {
    name: "imageTagAt",
    expression:
      "variables.imageTagged.lastIndexOf(':') > variables.imageTagged.lastIndexOf('/') ? variables.imageTagged.lastIndexOf(':') : -1",
  },
  { name: "imageName", expression: "variables.imageTagAt >= 0 ? variables.imageTagged.substring(0, variables.imageTagAt) : variables.imageTagged" },
  {
    name: "imageHead",
    expression: "variables.imageName.indexOf('/') >= 0 ? variables.imageName.substring(0, variables.imageName.indexOf('/')) : ''",
  },
  {
    name: "imageHasRegistry",
    expression: "variables.imageHead.contains('.') || variables.imageHead.contains(':') || variables.imageHead == 'localhost'",
  },
  {
    name: "imageRegistry",
    expression:
      "(variables.imageHasRegistry ? variables.imageHead.lowerAscii() : 'docker.io') in ['index.docker.io', 'registry-1.docker.io'] ? 'docker.io' : (variables.imageHasRegistry ? variables.imageHead.lowerAscii() : 'docker.io')",
  },
  {
    name: "imagePath",
    expression: "variables.imageHasRegistry ? variables.imageName.substring(size(variables.imageHead) + 1) : variables.imageName",
  },
  {
    name: "imageRepository",
    expression:
      "variables.imageRegistry == 'docker.io' && variables.imagePath != '' && !variables.imagePath.contains('/') ? 'library/' + variables.imagePath : variables.imagePath",
  },
  {
    name: "imageFault",
    expression: `variables.imageText == '' ? 'empty image reference'
: variables.imageText.matches(${re.imageSpace}) || variables.imageText.contains('://') ? 'invalid image reference ' + ${quotedImage}
: variables.imageAt >= 0 && !variables.imageDigest.contains(':') ? 'invalid digest in ' + ${quotedImage}
: variables.imageTagAt >= 0 && variables.imageTagAt == size(variables.imageTagged) - 1 ? 'empty tag in ' + ${quotedImage}
: variables.imageRepository == '' || variables.imageRepository.startsWith('/') || variables.imageRepository.endsWith('/') || variables.imageRepository.contains('//') ? 'invalid repository in ' + ${quotedImage}
: variables.imageRepository.lowerAscii() != variables.imageRepository || variables.imageRepository.matches(${re.upperCase}) ? 'repository must be lowercase in ' + ${quotedImage}
: ''`,
  },
  {
    // The allowed registry prefixes: trimmed, one trailing "/" dropped, the
    // host part in lower case with the default registry's aliases replaced.
    name: "registryPrefixes",
    expression: `${has("params.spec.allowedRegistries")}
? params.spec.allowedRegistries.map(r, r.trim()).map(r, r.endsWith('/') ? r.substring(0, size(r) - 1) : r)
    .map(r, {'host': (r.indexOf('/') >= 0 ? r.substring(0, r.indexOf('/')) : r).lowerAscii(), 'path': r.indexOf('/') >= 0 ? r.substring(r.indexOf('/')) : ''})
    .map(r, (r.host in ['index.docker.io', 'registry-1.docker.io'] ? 'docker.io' : r.host) + r.path)
    .filter(r, r != '')
: []`,
  },
  {
    name: "imageFindings",
    expression: `variables.imageFault != ''
? [${finding("invalid-image", "'spec.image'", "variables.imageFault")}]
: (${has("params.spec.allowedRegistries")} && !variables.registryPrefixes.exists(p, variables.imageRegistry + '/' + variables.imageRepository == p || (variables.imageRegistry + '/' + variables.imageRepository).startsWith(p + '/'))
    ? [${finding(
      "registry-not-allowed",
      "'spec.image'",
      "'image ' + " + quotedImage + " + ' (registry ' + variables.imageRegistry + ') is not from an allowed registry [' + params.spec.allowedRegistries.join(' ') + ']'",
    )}]
    : [])
  + (variables.imageDigest != '' && !variables.imageDigest.matches(${re.sha256})
    ? [${finding("invalid-image", "'spec.image'", "'image ' + " + quotedImage + " + ' has a malformed digest (want sha256:<64 hex>)'")}]
    : [])`,
  },
];

// --- Agents: the egress lists -------------------------------------------------

const patternKind = (p) => `(${p} == '' ? 'none'
    : ${p} == '*' ? 'all'
    : ${p}.startsWith('*.') && !${p}.substring(2).matches(${re.globChars}) ? 'suffix'
    : !${p}.matches(${re.globChars}) ? 'exact'
    : (${p}.startsWith('*') && !${p}.startsWith('*.')) || !${p}.matches(${re.globWellFormed}) ? 'none'
    : 'glob')`;

// A glob as a regular expression: "*" and "?" stop at "/", a class keeps its
// members and drops a range that runs backwards; every class holds NUL, which
// no host does, so that a class left without members is still one.
const globRegex = (p) => `'^(?:' + ${p}.findAll(${re.globToken}).map(t,
      t == '*' ? '[^/]*'
      : t == '?' ? '[^/]'
      : t.startsWith('\\\\') ? ${asRegexChar("t.substring(1)")}
      : t.startsWith('[')
        ? '[' + (t.substring(1).startsWith('^') ? '^' : '') + '\\\\x00'
          + t.substring(t.substring(1).startsWith('^') ? 2 : 1, size(t) - 1).findAll(${re.classMember}).map(m,
              size(m.findAll(${re.classPart})) == 1
              ? ${asRegexChar(unescaped("m.findAll(" + re.classPart + ")[0]"))}
              : ${unescaped("m.findAll(" + re.classPart + ")[0]")} <= ${unescaped("m.findAll(" + re.classPart + ")[2]")}
                ? ${asRegexChar(unescaped("m.findAll(" + re.classPart + ")[0]"))} + '-' + ${asRegexChar(unescaped("m.findAll(" + re.classPart + ")[2]"))}
                : '').join('')
          + ']'
      : ${asRegexChar("t")}).join('') + ')$'`;

const egressVariables = [
  { name: "hostsGiven", expression: has("params.spec.allowedEgressHosts") },
  { name: "cidrsGiven", expression: has("params.spec.allowedEgressCIDRs") },
  {
    // The host patterns: trimmed, in lower case, one trailing dot dropped,
    // each with its kind and what it is matched by.
    name: "hostPatterns",
    expression: `variables.hostsGiven
? params.spec.allowedEgressHosts.map(p, p.trim().lowerAscii()).map(p, p.endsWith('.') ? p.substring(0, size(p) - 1) : p)
    .map(p, {'text': p, 'kind': ${patternKind("p")}})
    .map(p, {'text': p.text, 'kind': p.kind, 'suffix': p.kind == 'suffix' ? p.text.substring(1) : '', 're': p.kind == 'glob' ? ${globRegex("p.text")} : ''})
: []`,
  },
  { name: "cidrTexts", expression: "variables.cidrsGiven ? params.spec.allowedEgressCIDRs.map(c, c.trim()) : []" },
  {
    name: "powersOfTwo",
    expression: "[" + Array.from({ length: 33 }, (_, i) => String(2 ** i)).join(", ") + "]",
  },
  {
    // IPv4 prefixes by arithmetic, with their host bits cleared.
    name: "ipv4Prefixes",
    expression: `variables.cidrTexts.filter(c, c.matches(${re.ipv4Prefix}))
    .map(c, {'bits': int(c.split('/')[1]), 'value': ${ipv4Value("c.split('/')[0]")}})
    .map(n, {'bits': n.bits, 'unit': variables.powersOfTwo[32 - n.bits], 'network': n.value / variables.powersOfTwo[32 - n.bits] * variables.powersOfTwo[32 - n.bits]})
    .map(n, {'bits': n.bits, 'unit': n.unit, 'network': n.network, 'mapped': '::fffd:' + ${dotted("n.network")} + '/' + string(n.bits + 96)})`,
  },
  { name: "ipv6Prefixes", expression: "variables.cidrTexts.filter(c, c.contains(':') && isCIDR(c))" },
];

// --- Agents: the endpoints -----------------------------------------------------

const endpointList = `(${has("object.spec.model.endpoint")} && object.spec.model.endpoint != ''
    ? [{'field': 'spec.model.endpoint', 'raw': object.spec.model.endpoint}] : [])
+ (${has("object.spec.model.fallbacks")}
    ? variables.fallbackPositions.filter(i, i < size(object.spec.model.fallbacks)).map(i,
        {'field': 'spec.model.fallbacks[' + string(i) + '].endpoint', 'raw': has(object.spec.model.fallbacks[i].endpoint) ? object.spec.model.fallbacks[i].endpoint : ''})
    : [])
+ (${has("object.spec.tools")}
    ? object.spec.tools.filter(t, has(t.upstreamURL) && t.upstreamURL != '').map(t,
        {'field': 'spec.tools[' + (has(t.name) ? t.name : '') + '].upstreamURL', 'raw': t.upstreamURL})
    : [])`;

// The URL text with any userinfo cut out, as messages show it.
const withoutUserinfo = (raw) => `(${raw}.indexOf('//') < 0 ? ${raw}
    : ${raw}.substring(${raw}.indexOf('//') + 2).split('/')[0].split('?')[0].split('#')[0].lastIndexOf('@') < 0 ? ${raw}
    : ${raw}.substring(0, ${raw}.indexOf('//') + 2) + ${raw}.substring(${raw}.indexOf('//') + 3 + ${raw}.substring(${raw}.indexOf('//') + 2).split('/')[0].split('?')[0].split('#')[0].lastIndexOf('@')))`;

const endpointStages = stages("endpointChecks", "variables.endpoints", ["field", "raw"], [
  { u: "e.raw.trim()" },
  {
    control: `e.u.matches(${re.control})`,
    hasScheme: `e.u.matches(${re.scheme})`,
  },
  {
    scheme: "e.hasScheme ? e.u.substring(0, e.u.indexOf(':')).lowerAscii() : ''",
    afterScheme: "e.hasScheme ? e.u.substring(e.u.indexOf(':') + 1) : e.u",
  },
  {
    fragment: "e.afterScheme.indexOf('#') >= 0 ? e.afterScheme.substring(e.afterScheme.indexOf('#') + 1) : ''",
    beforeFragment: "e.afterScheme.indexOf('#') >= 0 ? e.afterScheme.substring(0, e.afterScheme.indexOf('#')) : e.afterScheme",
  },
  { rest: "e.beforeFragment.indexOf('?') >= 0 ? e.beforeFragment.substring(0, e.beforeFragment.indexOf('?')) : e.beforeFragment" },
  {
    hasAuthority: "e.hasScheme && e.rest.startsWith('//')",
    authority: "e.hasScheme && e.rest.startsWith('//') ? e.rest.substring(2).split('/')[0] : ''",
  },
  {
    path: "e.hasAuthority ? e.rest.substring(2 + size(e.authority)) : e.rest",
    userAt: "e.authority.lastIndexOf('@')",
  },
  {
    userinfo: "e.userAt >= 0 ? e.authority.substring(0, e.userAt) : ''",
    hostport: "e.userAt >= 0 ? e.authority.substring(e.userAt + 1) : e.authority",
  },
  {
    bracket: "e.hostport.startsWith('[')",
    inner: "e.hostport.startsWith('[') && e.hostport.lastIndexOf(']') > 0 ? e.hostport.substring(1, e.hostport.lastIndexOf(']')) : ''",
    regHost: "e.hostport.lastIndexOf(':') >= 0 ? e.hostport.substring(0, e.hostport.lastIndexOf(':')) : e.hostport",
  },
  { zoneAt: "e.inner.indexOf('%25')" },
  {
    addr: "e.zoneAt >= 0 ? e.inner.substring(0, e.zoneAt) : e.inner",
    zone: "e.zoneAt >= 0 ? e.inner.substring(e.zoneAt + 3) : ''",
  },
  // An IPv4-mapped address, which the IP library refuses, is read with
  // its "ffff" group turned into "fffd": an ordinary IPv6 address whose
  // last 32 bits are the IPv4 address.
  { mappedHead: `e.addr.lowerAscii().find(${re.mappedHead})` },
  {
    shifted: "size(e.mappedHead) > 0 ? e.mappedHead.substring(0, size(e.mappedHead) - 5) + 'fffd:' + e.addr.lowerAscii().substring(size(e.mappedHead)) : ''",
  },
  { mapped: "e.shifted != '' && isIP(e.shifted) && cidr('::fffd:0:0/96').containsIP(e.shifted)" },
  {
    // What the URL reader reports, in its order; empty when it reads.
    authorityFault: `e.userAt >= 0 && !e.userinfo.matches(${re.userinfoChars}) ? 'invalid character in userinfo'
      : e.userAt >= 0 && e.userinfo.find(${re.badEscape}) != '' ? 'invalid escape in userinfo'
      : e.bracket
        ? (e.hostport.lastIndexOf(']') < 0 ? 'missing "]" in host'
          : e.hostport.substring(e.hostport.lastIndexOf(']') + 1) != '' && !e.hostport.substring(e.hostport.lastIndexOf(']') + 1).startsWith(':')
            ? 'unexpected text ' + strings.quote(e.hostport.substring(e.hostport.lastIndexOf(']') + 1)) + ' after "]" in host'
          : !e.hostport.substring(e.hostport.lastIndexOf(']') + 1).substring(e.hostport.lastIndexOf(']') + 1 == size(e.hostport) ? 0 : 1).matches(${re.digits})
            ? 'invalid port ' + strings.quote(e.hostport.substring(e.hostport.lastIndexOf(']') + 1)) + ' after host'
          : e.zoneAt >= 0 && e.zone == '' ? 'empty IPv6 zone in host'
          : e.zoneAt >= 0 && e.zone.find(${re.notZoneChar}) != '' ? 'invalid character ' + strings.quote(e.zone.find(${re.notZoneChar})) + ' in IPv6 zone'
          : e.addr.contains('%') ? 'invalid IPv6 zone in host'
          : !(e.addr.contains(':') && (e.mapped || isIP(e.addr))) ? 'invalid IPv6 address in host'
          : '')
      : e.hostport.lastIndexOf(':') >= 0 && !e.hostport.substring(e.hostport.lastIndexOf(':') + 1).matches(${re.digits})
        ? 'invalid port ' + strings.quote(e.hostport.substring(e.hostport.lastIndexOf(':'))) + ' after host'
      : e.regHost.find(${re.notHostChar}) != '' ? 'invalid character ' + strings.quote(e.regHost.find(${re.notHostChar})) + ' in host name'
      : ''`,
    host: "(e.bracket ? e.addr + (e.zoneAt >= 0 ? '%' + e.zone : '') : e.regHost).lowerAscii()",
  },
  {
    fault: `e.control ? 'invalid control character in URL'
      : e.u.startsWith(':') ? 'missing scheme before ":"'
      : e.fragment.find(${re.badEscape}) != '' ? 'invalid escape ' + strings.quote(e.fragment.find(${re.badEscape}))
      : e.hasScheme && !e.rest.startsWith('/') ? ''
      : !e.hasScheme && e.rest.split('/')[0].contains(':') ? 'first path segment in URL cannot contain colon'
      : e.hasAuthority && e.authorityFault != '' ? e.authorityFault
      : e.path.find(${re.badEscape}) != '' ? 'invalid escape ' + strings.quote(e.path.find(${re.badEscape}))
      : ''`,
    // The host as messages name it: one trailing dot dropped.
    hostName: "e.host.endsWith('.') ? e.host.substring(0, size(e.host) - 1) : e.host",
  },
  {
    invalid: `e.fault != '' ? 'invalid URL ' + ${quote(withoutUserinfo("e.raw"))} + ': ' + e.fault
      : !(e.scheme in ['http', 'https']) ? 'URL ' + ${quote(withoutUserinfo("e.raw"))} + ': scheme must be http or https'
      : !e.hasAuthority || (!e.bracket && e.regHost == '') ? 'URL ' + ${quote(withoutUserinfo("e.raw"))} + ' has no host'
      : e.userAt >= 0 ? 'URL ' + ${quote("e.scheme + '://' + e.hostport + e.u.substring(size(e.u.split(':')[0]) + 3 + size(e.authority))")} + ' must not embed credentials'
      : ''`,
    isIP: `e.bracket ? !e.hostName.endsWith('%') : e.hostName.matches(${re.ipv4})`,
    // Patterns are matched with a second trailing dot dropped.
    matchName: "e.hostName.endsWith('.') ? e.hostName.substring(0, size(e.hostName) - 1) : e.hostName",
  },
  {
    // Judged only for a URL that reads; the rules below assume its parts.
    allowed: `e.invalid != '' || !variables.hostsGiven && !variables.cidrsGiven
      || (e.isIP
        ? (e.bracket
          ? (e.mapped
            ? variables.ipv4Prefixes.exists(n, cidr(n.mapped).containsIP(e.shifted))
            : variables.ipv6Prefixes.exists(c, cidr(c).containsIP(e.addr)))
          : variables.ipv4Prefixes.exists(n, ${ipv4Value("e.hostName")} / n.unit * n.unit == n.network))
        : variables.hostsGiven && e.matchName != '' && variables.hostPatterns.exists(p,
            p.kind == 'all' || (p.kind == 'suffix' && e.matchName.endsWith(p.suffix))
            || (p.kind == 'exact' && e.matchName == p.text) || (p.kind == 'glob' && e.matchName.matches(p.re))))`,
  },
]);

const endpointVariables = [
  { name: "fallbackPositions", expression: "[" + Array.from({ length: maxFallbacks }, (_, i) => String(i)).join(", ") + "]" },
  { name: "endpoints", expression: endpointList },
  ...endpointStages,
  {
    name: "endpointFindings",
    expression: `variables.endpointChecks.filter(e, e.invalid != '').map(e, ${finding("invalid-url", "e.field", "e.invalid")})
+ variables.endpointChecks.filter(e, e.invalid == '' && !e.allowed).map(e, ${finding(
      "egress-not-allowed",
      "e.field",
      "'host ' + " + quote("e.hostName") + " + ' is not in allowedEgressHosts/allowedEgressCIDRs'",
    )})`,
  },
  {
    name: "fallbackCount",
    expression: `${has("object.spec.model.fallbacks")} ? size(object.spec.model.fallbacks) : 0`,
  },
  {
    name: "findings",
    expression: `variables.imageFindings + variables.endpointFindings
+ (variables.fallbackCount > ${maxFallbacks}
    ? [${finding("fallback-limit", "'spec.model.fallbacks'", `'the agent has ' + string(variables.fallbackCount) + ' fallbacks; admission checks at most ${maxFallbacks}'`)}]
    : [])`,
  },
];

// --- Trust tiers -----------------------------------------------------------------

// A tier is held to the jurisdiction rules only: check-agent drops every
// attestation-required finding of a resource-described agent, so a policy's
// requireAttestationFor refuses nothing in the cluster either.

const tierVariables = [
  { name: "jurisdictionConstrained", expression: has("params.spec.allowedJurisdictions") },
  { name: "declared", expression: `${has("object.spec.jurisdiction")} ? object.spec.jurisdiction : ''` },
  {
    name: "findings",
    expression: `(variables.jurisdictionConstrained && variables.declared == ''
    ? [${finding(
      "jurisdiction-unspecified",
      "'tier.jurisdiction'",
      "'trust tier does not declare a jurisdiction; policy requires one of [' + params.spec.allowedJurisdictions.join(' ') + ']'",
    )}]
    : [])
+ (variables.jurisdictionConstrained && variables.declared != ''
    && !params.spec.allowedJurisdictions.exists(a, a.trim().upperAscii() != '' && variables.declared.trim().upperAscii() != ''
      && (variables.declared.trim().upperAscii() == a.trim().upperAscii() || variables.declared.trim().upperAscii().startsWith(a.trim().upperAscii() + '-')))
    ? [${finding(
      "jurisdiction-not-allowed",
      "'tier.jurisdiction'",
      "'jurisdiction ' + " + quote("variables.declared") + " + ' is not within [' + params.spec.allowedJurisdictions.join(' ') + ']'",
    )}]
    : [])`,
  },
];

// --- Validations -----------------------------------------------------------------

const validation = (code) => ({
  expression: `variables.skip || !variables.findings.exists(f, f.code == '${code}')`,
  messageExpression: `variables.findings.filter(f, f.code == '${code}').map(f, '[' + f.code + '] ' + f.field + ': ' + f.message).join('; ')`,
  message: `the object breaks the SovereigntyPolicy's ${code} rule`,
});

export const agentCodes = ["invalid-image", "registry-not-allowed", "invalid-url", "egress-not-allowed", "fallback-limit"];
export const tierCodes = ["jurisdiction-unspecified", "jurisdiction-not-allowed"];

const kinds = {
  agents: {
    title: "agent",
    variables: [...imageVariables, ...egressVariables, ...endpointVariables],
    codes: agentCodes,
  },
  trusttiers: { title: "trusttier", variables: tierVariables, codes: tierCodes },
};

// The objects of one kind: two policies and their two bindings.
export function objects(resource) {
  const k = kinds[resource];
  const out = [];
  for (const side of ["deny", "warn"]) {
    const name = side === "deny" ? `tolvin-${k.title}-sovereignty` : `tolvin-${k.title}-sovereignty-audit`;
    out.push({
      apiVersion: "admissionregistration.k8s.io/v1",
      kind: "ValidatingAdmissionPolicy",
      metadata: { name },
      spec: {
        failurePolicy: "Fail",
        paramKind: { apiVersion: `${group}/${version}`, kind: "SovereigntyPolicy" },
        matchConstraints: {
          resourceRules: [
            { apiGroups: [group], apiVersions: [version], operations: ["CREATE", "UPDATE"], resources: [resource] },
          ],
        },
        variables: [...paramVariables(side), ...k.variables],
        validations: k.codes.map(validation),
      },
    });
    const paramRef = { selector: {}, parameterNotFoundAction: "Allow" };
    if (resource === "trusttiers") paramRef.namespace = tierPolicyNamespace;
    out.push({
      apiVersion: "admissionregistration.k8s.io/v1",
      kind: "ValidatingAdmissionPolicyBinding",
      metadata: { name },
      spec: {
        policyName: name,
        paramRef,
        validationActions: side === "deny" ? ["Deny"] : ["Warn", "Audit"],
      },
    });
  }
  return out;
}

// --- YAML --------------------------------------------------------------------------

function scalar(v, indent) {
  if (typeof v === "string") {
    if (v.includes("\n")) {
      const pad = " ".repeat(indent + 2);
      return "|-\n" + v.split("\n").map((l) => (l === "" ? "" : pad + l)).join("\n");
    }
    // Plain where YAML reads the text back unchanged, else JSON's quoting.
    return /^[A-Za-z][A-Za-z0-9./-]*$/.test(v) && !/^(true|false|null|yes|no|on|off|y|n)$/i.test(v) ? v : JSON.stringify(v);
  }
  return String(v);
}

function yaml(v, indent = 0) {
  const pad = " ".repeat(indent);
  if (Array.isArray(v)) {
    if (v.length === 0) return " []";
    return v
      .map((item) => {
        if (item !== null && typeof item === "object" && !Array.isArray(item) && Object.keys(item).length > 0) {
          return "\n" + pad + "- " + yaml(item, indent + 2).replace(/^\n\s*/, "");
        }
        return "\n" + pad + "- " + scalar(item, indent).replace(/^\s+/, "");
      })
      .join("");
  }
  if (v !== null && typeof v === "object") {
    if (Object.keys(v).length === 0) return " {}";
    return Object.entries(v)
      .map(([key, val]) => {
        if (val !== null && typeof val === "object") return "\n" + pad + key + ":" + yaml(val, indent + 2);
        return "\n" + pad + key + ": " + scalar(val, indent);
      })
      .join("");
  }
  return " " + scalar(v, indent);
}

const header = "# Generated by tools/admission/generate.mjs; do not edit.\n";

export function files() {
  const out = {};
  for (const resource of Object.keys(kinds)) {
    out[`${resource}.yaml`] = header + objects(resource).map((o) => yaml(o).replace(/^\n/, "") + "\n").join("---\n");
  }
  out["kustomization.yaml"] =
    header +
    yaml({
      apiVersion: "kustomize.config.k8s.io/v1beta1",
      kind: "Kustomization",
      resources: Object.keys(kinds).map((r) => `${r}.yaml`),
    }).replace(/^\n/, "") +
    "\n";
  return out;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
  const dir = process.argv[2] ?? join(root, "deploy", "admission");
  mkdirSync(dir, { recursive: true });
  for (const [name, text] of Object.entries(files())) writeFileSync(join(dir, name), text);
}
