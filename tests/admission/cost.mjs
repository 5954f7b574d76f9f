// The runtime cost of an evaluation, counted after the model that the API
// server applies (cel-go's runtime cost, with Kubernetes' costs for its
// library): one unit per function call, variable or field read and loop
// step; for a function that walks its input, a tenth of a unit per
// character or list element walked, rounded up; for a regular expression,
// that walk times a quarter unit per character of the pattern. The harness
// reports the figures against the API server's bound; the counting is an
// estimate of the same order, not the API server's exact tally.
import { isCelList, isCelMap } from "@bufbuild/cel";
import { Planner } from "./node_modules/@bufbuild/cel/dist/esm/planner.js";

let units = 0;

// Characters counted as UTF-16 units: close enough for a cost estimate.
const size = (v) => (typeof v === "string" ? v.length : isCelList(v) ? v.size : isCelMap(v) ? v.size : 0);
const tenth = (n) => Math.ceil(n * 0.1);
const regexes = new Set(["matches", "find", "findAll"]);

function counted(name, func) {
  return {
    ...func,
    id: func.id,
    name: func.name,
    call(id, target, args) {
      units += 1;
      if (regexes.has(name)) {
        units += tenth(size(target)) * Math.ceil(size(args[0]) * 0.25);
      } else {
        let walked = size(target);
        for (const a of args) walked += size(a);
        units += tenth(walked);
      }
      return func.call(id, target, args);
    },
  };
}

const plan = Planner.prototype.plan;
Planner.prototype.plan = function (expr) {
  const node = plan.call(this, expr);
  const kind = node?.constructor?.name;
  if (kind === "EvalCall" && node.func !== undefined && !node.func.counted) {
    node.func = counted(node.name, node.func);
    node.func.counted = true;
  } else if ((kind === "EvalAttr" || kind === "EvalFold" || kind === "EvalAnd" || kind === "EvalOr") && !node.counted) {
    const inner = node.eval;
    node.counted = true;
    if (kind === "EvalFold") {
      // One unit for each element the loop visits, beside its steps' own.
      const step = node.step;
      node.step = {
        eval(ctx) {
          units += 1;
          return step.eval(ctx);
        },
      };
    } else {
      node.eval = function (ctx) {
        units += 1;
        return inner.call(this, ctx);
      };
    }
  }
  return node;
};

export function measure(f) {
  const before = units;
  const result = f();
  return { result, cost: units - before };
}
