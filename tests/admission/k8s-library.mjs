// The functions of Kubernetes' CEL environment that the admission policies
// use and @bufbuild/cel lacks, written after Kubernetes' library
// documentation: the IP and CIDR libraries (addresses read as Go's
// netip reads them, then a zone and an IPv4-mapped IPv6 address refused),
// the regex library's find and findAll, and the string extension's trim as
// cel-go has it (Go's unicode.IsSpace). The URL library is not among them:
// the policies read URLs as check-agent does, with the string and regex
// functions, since Go's URL reader differs from it. `examples` holds the
// documented examples of what the policies use, and a few more for the
// readings they lean on; the harness runs them first.
import { celMethod, celFunc, celMap, isCelMap, CelScalar, listType } from "@bufbuild/cel";
import { strings } from "@bufbuild/cel/ext";
import { RE2JS } from "@bufbuild/re2";
import { fromUTF16 } from "./node_modules/@bufbuild/re2/dist/esm/MachineInput.js";
import { ANCHOR_BOTH, UNANCHORED } from "./node_modules/@bufbuild/re2/dist/esm/RE2Flags.js";

const { BOOL, STRING, INT, DYN } = CelScalar;

// --- Addresses, as Go's net/netip reads them --------------------------------

function parseIPv4Fields(s) {
  const out = [];
  let val = 0;
  let digits = 0;
  for (let i = 0; i < s.length; i++) {
    const c = s[i];
    if (c >= "0" && c <= "9") {
      if (digits === 1 && val === 0) throw new Error("IPv4 field has octet with leading zero");
      val = val * 10 + (c.charCodeAt(0) - 48);
      digits++;
      if (val > 255) throw new Error("IPv4 field has value >255");
    } else if (c === ".") {
      if (digits === 0) throw new Error("IPv4 field must have at least one digit");
      if (out.length === 3) throw new Error("IPv4 address too long");
      out.push(val);
      val = 0;
      digits = 0;
    } else {
      throw new Error("unexpected character");
    }
  }
  if (digits === 0) throw new Error("IPv4 field must have at least one digit");
  out.push(val);
  if (out.length < 4) throw new Error("IPv4 address too short");
  return out;
}

function parseIPv6(input) {
  let s = input;
  let zone = "";
  const pct = s.indexOf("%");
  if (pct !== -1) {
    zone = s.slice(pct + 1);
    s = s.slice(0, pct);
    if (zone === "") throw new Error("zone must be a non-empty string");
  }
  const ip = new Array(16).fill(0);
  let ellipsis = -1;
  if (s.length >= 2 && s[0] === ":" && s[1] === ":") {
    ellipsis = 0;
    s = s.slice(2);
    if (s.length === 0) return { bits: 128, bytes: ip, zone };
  }
  let i = 0;
  while (i < 16) {
    let off = 0;
    let acc = 0;
    for (; off < s.length; off++) {
      const h = "0123456789abcdef".indexOf(s[off].toLowerCase());
      if (h < 0 || !/[0-9a-fA-F]/.test(s[off])) break;
      if (off > 3) throw new Error("each colon-separated field must have at most 4 hex digits");
      acc = acc * 16 + h;
    }
    if (off === 0) throw new Error("each colon-separated field must have at least one digit");
    if (off < s.length && s[off] === ".") {
      if (ellipsis < 0 && i !== 12) throw new Error("embedded IPv4 address must replace the final 2 fields of the address");
      if (i + 4 > 16) throw new Error("too many hex fields to fit an embedded IPv4 at the end of the address");
      const v4 = parseIPv4Fields(s);
      ip.splice(i, 4, ...v4);
      s = "";
      i += 4;
      break;
    }
    ip[i] = acc >> 8;
    ip[i + 1] = acc & 0xff;
    i += 2;
    s = s.slice(off);
    if (s.length === 0) break;
    if (s[0] !== ":") throw new Error("unexpected character, want colon");
    if (s.length === 1) throw new Error("colon must be followed by more characters");
    s = s.slice(1);
    if (s[0] === ":") {
      if (ellipsis >= 0) throw new Error("multiple :: in address");
      ellipsis = i;
      s = s.slice(1);
      if (s.length === 0) break;
    }
  }
  if (s.length !== 0) throw new Error("trailing garbage after address");
  if (i < 16) {
    if (ellipsis < 0) throw new Error("address string too short");
    const n = 16 - i;
    for (let j = i - 1; j >= ellipsis; j--) ip[j + n] = ip[j];
    for (let j = ellipsis; j < ellipsis + n; j++) ip[j] = 0;
  } else if (ellipsis >= 0) {
    throw new Error("the :: must expand to at least one field of zeros");
  }
  return { bits: 128, bytes: ip, zone };
}

// netip.ParseAddr.
export function goParseAddr(s) {
  for (const c of s) {
    if (c === ".") return { bits: 32, bytes: parseIPv4Fields(s), zone: "" };
    if (c === ":") return parseIPv6(s);
    if (c === "%") throw new Error("missing IPv6 address");
  }
  throw new Error("unable to parse IP");
}

const is4In6 = (a) => a.bits === 128 && a.bytes.slice(0, 10).every((b) => b === 0) && a.bytes[10] === 0xff && a.bytes[11] === 0xff;

// The IP library's reading: netip, then no zone and no IPv4-mapped address.
export function k8sParseIP(s) {
  const a = goParseAddr(s);
  if (a.zone !== "") throw new Error("IP address with zone value is not allowed");
  if (is4In6(a)) throw new Error("IPv4-mapped IPv6 address is not allowed");
  return a;
}

// netip.ParsePrefix, then no IPv4-mapped address.
export function k8sParseCIDR(s) {
  const slash = s.lastIndexOf("/");
  if (slash < 0) throw new Error("no '/'");
  const a = goParseAddr(s.slice(0, slash));
  if (a.bits === 128 && a.zone !== "") throw new Error("IPv6 zones cannot be present in a prefix");
  const bitsText = s.slice(slash + 1);
  if (bitsText.length > 1 && (bitsText[0] < "1" || bitsText[0] > "9")) throw new Error("bad bits after slash");
  if (!/^[0-9]+$/.test(bitsText)) throw new Error("bad bits after slash");
  const bits = Number(bitsText);
  if (bits > a.bits) throw new Error("prefix length out of range");
  if (is4In6(a)) throw new Error("IPv4-mapped IPv6 address is not allowed");
  return { addr: a, bits };
}

function prefixContains(p, a) {
  if (a.zone !== "" || p.addr.bits !== a.bits) return false;
  for (let bit = 0; bit < p.bits; bit++) {
    const byte = bit >> 3;
    const mask = 0x80 >> (bit & 7);
    if ((p.addr.bytes[byte] & mask) !== (a.bytes[byte] & mask)) return false;
  }
  return true;
}

function addrString(a) {
  if (a.bits === 32) return a.bytes.join(".");
  const groups = [];
  for (let i = 0; i < 16; i += 2) groups.push((a.bytes[i] << 8) | a.bytes[i + 1]);
  // RFC 5952: the longest run of two or more zero groups becomes "::".
  let best = -1;
  let bestLen = 1;
  for (let i = 0; i < 8; ) {
    if (groups[i] !== 0) {
      i++;
      continue;
    }
    let j = i;
    while (j < 8 && groups[j] === 0) j++;
    if (j - i > bestLen) {
      best = i;
      bestLen = j - i;
    }
    i = j;
  }
  const hex = (g) => g.map((x) => x.toString(16));
  if (best < 0) return hex(groups).join(":");
  return hex(groups.slice(0, best)).join(":") + "::" + hex(groups.slice(best + bestLen)).join(":");
}

// IP and CIDR values are CEL maps under a key of their own, so that the
// evaluator carries them; only the methods below look inside.
const ipValue = (a) => celMap(new Map([["\u0000ip", JSON.stringify(a)]]));
const cidrValue = (p) => celMap(new Map([["\u0000cidr", JSON.stringify(p)]]));
const asIP = (v) => {
  if (typeof v === "string") return k8sParseIP(v);
  if (isCelMap(v) && v.has("\u0000ip")) return JSON.parse(v.get("\u0000ip"));
  throw new Error("not an IP");
};
const asCIDR = (v) => {
  if (isCelMap(v) && v.has("\u0000cidr")) return JSON.parse(v.get("\u0000cidr"));
  throw new Error("not a CIDR");
};

const ok = (f) => {
  try {
    f();
    return true;
  } catch {
    return false;
  }
};

// --- Regular expressions -----------------------------------------------------

const compiled = new Map();
function regex(pattern) {
  let r = compiled.get(pattern);
  if (r === undefined) {
    r = RE2JS.compile(pattern).re2Input;
    compiled.set(pattern, r);
  }
  return r;
}

// Go's FindAllString: matches left to right, not overlapping; an empty
// match right after the previous one is skipped. The RE2 port at hand only
// answers whether a text matches, so a match is taken as the longest one
// at the leftmost start; for the patterns the policies give find and
// findAll (each alternative either cannot start where an earlier one
// matches, or is a greedy repetition) that is the match RE2 picks.
function matchAt(pattern, s, start) {
  const rest = s.slice(start);
  for (let end = rest.length; end >= 0; end--) {
    // A match of exactly rest[0, end): followed by the text's remaining
    // characters, so that "$" inside the pattern still means the text's end.
    const tail = rest.length - end;
    const r = regex(tail === 0 ? `^(?:${pattern})$` : `^(?:${pattern})(?s:.{${tail}})$`);
    if (r.executeEngine(fromUTF16(rest), 0, ANCHOR_BOTH, 0) !== null) return start + end;
  }
  return -1;
}

export function findAll(s, pattern, limit = -1) {
  s = String(s);
  const r = regex(pattern);
  const out = [];
  let pos = 0;
  let prevEnd = -1;
  while (pos <= s.length && (limit < 0 || out.length < limit)) {
    if (r.executeEngine(fromUTF16(s.slice(pos)), 0, UNANCHORED, 0) === null) break;
    let start = pos;
    let end = -1;
    for (; start <= s.length; start++) {
      // A pattern anchored with "^" matches only at the text's start.
      if (start > 0 && pattern.startsWith("^")) break;
      end = matchAt(pattern, s, start);
      if (end >= 0) break;
    }
    if (end < 0) break;
    let accept = true;
    if (end === start) {
      if (start === prevEnd) accept = false;
      pos = start + (s.codePointAt(start) > 0xffff ? 2 : 1);
    } else {
      pos = end;
    }
    prevEnd = end;
    if (accept) out.push(s.slice(start, end));
  }
  return out;
}

// --- cel-go's trim: Go's unicode.IsSpace at both ends -------------------------

const goSpace = /[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]/;
export function goTrimSpace(s) {
  const chars = [...s];
  let a = 0;
  let b = chars.length;
  while (a < b && goSpace.test(chars[a])) a++;
  while (b > a && goSpace.test(chars[b - 1])) b--;
  return chars.slice(a, b).join("");
}

// --- The functions, for @bufbuild/cel ------------------------------------------

export const k8sFuncs = [
  ...strings.filter((f) => f.name !== "trim"),
  celMethod("trim", STRING, [], STRING, function () {
    return goTrimSpace(this);
  }),
  celMethod("find", STRING, [STRING], STRING, function (p) {
    return findAll(String(this), p, 1)[0] ?? "";
  }),
  celMethod("findAll", STRING, [STRING], listType(STRING), function (p) {
    return findAll(String(this), p);
  }),
  celMethod("findAll", STRING, [STRING, INT], listType(STRING), function (p, n) {
    return findAll(String(this), p, Number(n));
  }),
  celFunc("isIP", [STRING], BOOL, (s) => ok(() => k8sParseIP(s))),
  celFunc("ip", [STRING], DYN, (s) => ipValue(k8sParseIP(s))),
  celFunc("isCIDR", [STRING], BOOL, (s) => ok(() => k8sParseCIDR(s))),
  celFunc("cidr", [STRING], DYN, (s) => cidrValue(k8sParseCIDR(s))),
  celMethod("family", DYN, [], INT, function () {
    return BigInt(asIP(this).bits === 32 ? 4 : 6);
  }),
  celMethod("containsIP", DYN, [DYN], BOOL, function (a) {
    return prefixContains(asCIDR(this), asIP(a));
  }),
  celMethod("prefixLength", DYN, [], INT, function () {
    return BigInt(asCIDR(this).bits);
  }),
  celMethod("string", DYN, [], STRING, function () {
    if (isCelMap(this) && this.has("\u0000cidr")) {
      const p = asCIDR(this);
      return addrString(p.addr) + "/" + p.bits;
    }
    return addrString(asIP(this));
  }),
];

// [expression, result] (Error for an evaluation error): the documented
// examples, then zones, IPv4-mapped addresses, leading zeros and "$" in find.
export const examples = [
  ["isIP('127.0.0.1')", true],
  ["isIP('::1')", true],
  ["isIP('127.0.0.256')", false],
  ["isIP(':::1')", false],
  ["isIP('127.0.0.01')", false],
  ["isIP('fe80::1%eth0')", false],
  ["isIP('::ffff:1.2.3.4')", false],
  ["ip('127.0.0.1').family()", 4n],
  ["ip('::1').family()", 6n],
  ["ip('::ffff:1.2.3.4')", Error],
  ["ip('2001:db8:0:0:0:0:0:1').string()", "2001:db8::1"],
  ["isCIDR('192.168.0.0/16')", true],
  ["isCIDR('::1/128')", true],
  ["isCIDR('192.168.0.0/33')", false],
  ["isCIDR('::1/129')", false],
  ["isCIDR('::ffff:192.168.0.0/112')", false],
  ["isCIDR('192.168.0.0/016')", false],
  ["cidr('192.168.0.0/16').containsIP(ip('192.168.0.1'))", true],
  ["cidr('192.168.0.0/16').containsIP(ip('192.169.0.1'))", false],
  ["cidr('192.168.0.0/16').containsIP('192.168.0.1')", true],
  ["cidr('::1/128').containsIP('::1')", true],
  ["cidr('::/0').containsIP('1.2.3.4')", false],
  ["cidr('0.0.0.0/0').containsIP('::1')", false],
  ["cidr('192.168.0.0/16').containsIP('fe80::1%eth0')", Error],
  ["cidr('192.168.0.0/16').prefixLength()", 16n],
  ["cidr('::1/128').string()", "::1/128"],
  ["'abc 123'.find('[0-9]+')", "123"],
  ["'abc 123'.find('xyz')", ""],
  ["'123 abc 456'.findAll('[0-9]+')", ["123", "456"]],
  ["'123 abc 456'.findAll('[0-9]+', 1)", ["123"]],
  ["'123 abc 456'.findAll('xyz')", []],
  ["' \\t\\u0085 x \\u00a0'.trim()", "x"],
  ["'a%41%zz'.find('%(?:.?$|[^0-9A-F].|[0-9A-F][^0-9A-F])')", "%zz"],
  ["'a%4'.find('%(?:.?$|[^0-9A-F].|[0-9A-F][^0-9A-F])')", "%4"],
];
