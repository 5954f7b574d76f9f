// A type checker for the admission expressions, over @bufbuild/cel's parse
// tree (its own checker takes no calls or comprehensions yet). `object`
// and `params` get the types that the CustomResourceDefinitions' schemas
// declare, as the API server derives them; a map literal with constant keys
// is a record whose keys are checked where they are read, which is stricter
// than the API server's map(string, dyn) and so catches a misspelt key.
import { parse } from "@bufbuild/cel";

const T = {
  bool: { k: "bool" },
  int: { k: "int" },
  uint: { k: "uint" },
  double: { k: "double" },
  string: { k: "string" },
  bytes: { k: "bytes" },
  null: { k: "null" },
  dyn: { k: "dyn" },
  ip: { k: "net.IP" },
  cidr: { k: "net.CIDR" },
};
const list = (elem) => ({ k: "list", elem });
const map = (key, val) => ({ k: "map", key, val });
const object = (name, fields) => ({ k: "object", name, fields });
const record = (fields) => ({ k: "record", fields });

export function show(t) {
  switch (t.k) {
    case "list":
      return `list(${show(t.elem)})`;
    case "map":
      return `map(${show(t.key)}, ${show(t.val)})`;
    case "object":
      return t.name;
    case "record":
      return `{${[...t.fields.keys()].join(", ")}}`;
    default:
      return t.k;
  }
}

// --- Types from a CustomResourceDefinition's schema ---------------------------

function fromSchema(s, name) {
  if (s["x-kubernetes-int-or-string"] || s["x-kubernetes-preserve-unknown-fields"]) return T.dyn;
  switch (s.type) {
    case "string":
      return T.string;
    case "integer":
      return T.int;
    case "number":
      return T.double;
    case "boolean":
      return T.bool;
    case "array":
      return list(fromSchema(s.items ?? {}, name + ".@items"));
    case "object":
      if (s.properties) {
        const fields = new Map();
        for (const [k, v] of Object.entries(s.properties)) fields.set(k, fromSchema(v, `${name}.${k}`));
        return object(name, fields);
      }
      if (s.additionalProperties && typeof s.additionalProperties === "object") {
        return map(T.string, fromSchema(s.additionalProperties, name + ".@value"));
      }
      return map(T.string, T.dyn);
    default:
      return T.dyn;
  }
}

// The type of a kind's objects; of metadata the API server shows name and
// generateName.
export function typeOfCRD(crd) {
  const version = crd.spec.versions.find((v) => v.storage);
  const t = fromSchema(version.schema.openAPIV3Schema, crd.spec.names.kind);
  t.fields.set("metadata", object("ObjectMeta", new Map([["name", T.string], ["generateName", T.string]])));
  return t;
}

// --- Compatibility -------------------------------------------------------------

function same(a, b) {
  if (a.k === "dyn" || b.k === "dyn") return true;
  if (a.k !== b.k) return false;
  if (a.k === "list") return same(a.elem, b.elem);
  if (a.k === "map") return same(a.key, b.key) && same(a.val, b.val);
  if (a.k === "object") return a.name === b.name;
  if (a.k === "record") {
    if (a.fields.size !== b.fields.size) return false;
    for (const [k, v] of a.fields) if (!b.fields.has(k) || !same(v, b.fields.get(k))) return false;
  }
  return true;
}

// The common type of two compatible types: the more precise where one is dyn.
function join(a, b) {
  if (a.k === "dyn") return b;
  if (b.k === "dyn") return a;
  if (!same(a, b)) return T.dyn;
  if (a.k === "list") return list(join(a.elem, b.elem));
  if (a.k === "map") return map(join(a.key, b.key), join(a.val, b.val));
  if (a.k === "record") {
    const f = new Map();
    for (const [k, v] of a.fields) f.set(k, join(v, b.fields.get(k)));
    return record(f);
  }
  return a;
}

// --- Functions: [name, target or null, argument types, result] ------------------

const A = { k: "A" }; // a type parameter, bound by the first use
const S = T.string;
const I = T.int;
const B = T.bool;
const overloads = [
  ["_&&_", null, [B, B], B],
  ["_||_", null, [B, B], B],
  ["!_", null, [B], B],
  ["@not_strictly_false", null, [B], B],
  ["-_", null, [I], I],
  ["_==_", null, [A, A], B],
  ["_!=_", null, [A, A], B],
  ...["_<_", "_<=_", "_>_", "_>=_"].flatMap((op) => [
    [op, null, [I, I], B],
    [op, null, [S, S], B],
  ]),
  ["_+_", null, [I, I], I],
  ["_+_", null, [S, S], S],
  ["_+_", null, [list(A), list(A)], list(A)],
  ["_-_", null, [I, I], I],
  ["_*_", null, [I, I], I],
  ["_/_", null, [I, I], I],
  ["_%_", null, [I, I], I],
  ["_?_:_", null, [B, A, A], A],
  ["_[_]", null, [list(A), I], A],
  ["_[_]", null, [map(S, A), S], A],
  ["@in", null, [A, list(A)], B],
  ["size", null, [S], I],
  ["size", null, [list(A)], I],
  ["size", S, [], I],
  ["size", list(A), [], I],
  ["string", null, [I], S],
  ["string", null, [S], S],
  ["int", null, [S], I],
  ["matches", S, [S], B],
  ["startsWith", S, [S], B],
  ["endsWith", S, [S], B],
  ["contains", S, [S], B],
  ["lowerAscii", S, [], S],
  ["upperAscii", S, [], S],
  ["trim", S, [], S],
  ["indexOf", S, [S], I],
  ["lastIndexOf", S, [S], I],
  ["substring", S, [I], S],
  ["substring", S, [I, I], S],
  ["split", S, [S], list(S)],
  ["replace", S, [S, S], S],
  ["join", list(S), [], S],
  ["join", list(S), [S], S],
  ["strings.quote", null, [S], S],
  ["find", S, [S], S],
  ["findAll", S, [S], list(S)],
  ["isIP", null, [S], B],
  ["ip", null, [S], T.ip],
  ["isCIDR", null, [S], B],
  ["cidr", null, [S], T.cidr],
  ["containsIP", T.cidr, [S], B],
  ["containsIP", T.cidr, [T.ip], B],
  ["prefixLength", T.cidr, [], I],
  ["family", T.ip, [], I],
];

// Binds type parameters while matching; null when the types do not fit.
function unify(want, got, env) {
  if (want === A) {
    if (env.A === undefined) {
      env.A = got;
      return true;
    }
    if (!same(env.A, got)) return false;
    env.A = join(env.A, got);
    return true;
  }
  if (got.k === "dyn") return true;
  if (want.k === "list") return got.k === "list" && unify(want.elem, got.elem, env);
  if (want.k === "map") return got.k === "map" && unify(want.key, got.key, env) && unify(want.val, got.val, env);
  return want.k === got.k;
}

const subst = (t, env) =>
  t === A ? (env.A ?? T.dyn) : t.k === "list" ? list(subst(t.elem, env)) : t.k === "map" ? map(t.key, subst(t.val, env)) : t;

// --- The checker -------------------------------------------------------------------

export function checkExpression(source, vars) {
  const errors = [];
  const fail = (msg) => {
    errors.push(msg);
    return T.dyn;
  };

  function call(fn, target, args) {
    const fits = [];
    for (const [name, tt, ps, result] of overloads) {
      if (name !== fn || (tt === null) !== (target === undefined) || ps.length !== args.length) continue;
      const env = {};
      if (tt !== null && !unify(tt, target, env)) continue;
      if (ps.every((p, i) => unify(p, args[i], env))) fits.push(subst(result, env));
    }
    // A record read by "[...]" or compared with "in": its values are the
    // record's own types.
    if (fits.length === 0 && fn === "_[_]" && args[0].k === "record" && args[1].k === "string") return T.dyn;
    if (fits.length === 0) {
      const t = target ? show(target) + "." : "";
      return fail(`no overload of ${t}${fn}(${args.map(show).join(", ")})`);
    }
    return fits.reduce((a, b) => (same(a, b) ? join(a, b) : T.dyn));
  }

  function check(e, scope) {
    const kind = e.exprKind.case;
    const v = e.exprKind.value;
    switch (kind) {
      case "constExpr": {
        const c = v.constantKind.case;
        return { boolValue: T.bool, int64Value: T.int, uint64Value: T.uint, doubleValue: T.double, stringValue: T.string, bytesValue: T.bytes, nullValue: T.null }[c] ?? T.dyn;
      }
      case "identExpr": {
        const t = scope.get(v.name);
        return t ?? fail(`undeclared reference to ${v.name}`);
      }
      case "selectExpr": {
        const operand = check(v.operand, scope);
        let t;
        if (operand.k === "object" || operand.k === "record") {
          t = operand.fields.get(v.field);
          if (t === undefined) t = fail(`${show(operand)} has no field ${v.field}`);
        } else if (operand.k === "map") {
          if (!same(operand.key, T.string)) return fail(`map key of ${show(operand)} is not a string`);
          t = operand.val;
        } else if (operand.k === "dyn") {
          t = T.dyn;
        } else {
          return fail(`${show(operand)} has no fields (selecting ${v.field})`);
        }
        return v.testOnly ? T.bool : t;
      }
      case "callExpr": {
        // A function of a namespace, such as strings.quote.
        const t = v.target?.exprKind;
        if (t?.case === "identExpr" && !scope.has(t.value.name)) {
          return call(`${t.value.name}.${v.function}`, undefined, v.args.map((a) => check(a, scope)));
        }
        const target = v.target ? check(v.target, scope) : undefined;
        const args = v.args.map((a) => check(a, scope));
        return call(v.function, target, args);
      }
      case "listExpr": {
        const elems = v.elements.map((x) => check(x, scope));
        return list(elems.reduce((a, b) => (same(a, b) ? join(a, b) : T.dyn), elems[0] ?? T.dyn));
      }
      case "structExpr": {
        const fields = new Map();
        let keyed = true;
        for (const entry of v.entries) {
          const val = check(entry.value, scope);
          const key = entry.keyKind.case === "mapKey" ? entry.keyKind.value : undefined;
          if (key?.exprKind.case === "constExpr" && key.exprKind.value.constantKind.case === "stringValue") {
            fields.set(key.exprKind.value.constantKind.value, val);
          } else {
            keyed = false;
            if (key) check(key, scope);
          }
        }
        if (v.messageName) return fail(`message construction ${v.messageName}`);
        return keyed ? record(fields) : map(T.dyn, T.dyn);
      }
      case "comprehensionExpr": {
        const range = check(v.iterRange, scope);
        const iterType = range.k === "list" ? range.elem : range.k === "map" ? range.key : range.k === "dyn" ? T.dyn : fail(`cannot range over ${show(range)}`);
        let accu = check(v.accuInit, scope);
        for (let round = 0; round < 3; round++) {
          const inner = new Map(scope);
          inner.set(v.iterVar, iterType);
          inner.set(v.accuVar, accu);
          const cond = check(v.loopCondition, inner);
          if (!same(cond, T.bool)) fail(`loop condition is ${show(cond)}`);
          const step = check(v.loopStep, inner);
          if (!same(step, accu)) return fail(`loop step ${show(step)} does not fit ${show(accu)}`);
          const next = join(accu, step);
          if (show(next) === show(accu)) break;
          accu = next;
        }
        const inner = new Map(scope);
        inner.set(v.accuVar, accu);
        return check(v.result, inner);
      }
      default:
        return fail(`unsupported expression ${kind}`);
    }
  }

  let type = T.dyn;
  try {
    const scope = new Map(Object.entries(vars));
    type = check(parse(source).expr, scope);
  } catch (err) {
    errors.push(`parse: ${err.message}`);
  }
  return { type, errors };
}

export const types = { ...T, list, map, object, record };
