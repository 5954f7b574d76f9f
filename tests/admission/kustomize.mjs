// kubectl kustomize renders deploy/admission and deploy/crds offline, and
// what it renders is exactly the objects of the files the kustomizations
// list (kustomize orders them its own way).
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { isDeepStrictEqual } from "node:util";
import { parse, parseAllDocuments } from "yaml";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
try {
  execFileSync("kubectl", ["version", "--client"], { stdio: "ignore" });
} catch {
  console.log("skipped: kubectl is not installed (Debian: kubernetes-client; scripts/deps.sh installs it)");
  process.exit(77);
}

const docs = (text) => parseAllDocuments(text).map((d) => d.toJS()).filter((d) => d !== null);
const key = (o) => `${o.kind}/${o.metadata.name}`;
let failed = 0;
for (const dir of ["deploy/admission", "deploy/crds"]) {
  const listed = parse(readFileSync(join(root, dir, "kustomization.yaml"), "utf8")).resources;
  const want = listed.flatMap((f) => docs(readFileSync(join(root, dir, f), "utf8")));
  const got = docs(execFileSync("kubectl", ["kustomize", join(root, dir)], { encoding: "utf8" }));
  const byKey = new Map(got.map((o) => [key(o), o]));
  for (const o of want) {
    if (!isDeepStrictEqual(byKey.get(key(o)), o)) {
      console.log(`FAIL ${dir}: kubectl kustomize renders ${key(o)} otherwise, or not at all`);
      failed++;
    }
  }
  if (got.length !== want.length) {
    console.log(`FAIL ${dir}: kubectl kustomize renders ${got.length} objects, the files hold ${want.length}`);
    failed++;
  }
  console.log(`${dir}: ${got.length} objects rendered`);
}
console.log(`kustomize: ${failed === 0 ? 2 : 2 - Math.min(2, failed)} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
