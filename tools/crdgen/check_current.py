#!/usr/bin/env python3
"""The committed definitions and editor schemas are what crdgen writes:
regenerates them into a scratch folder and fails on any difference, a
missing or an extra file.

usage: check_current.py CRDGEN CRD_DIR SCHEMA_DIR
"""
import difflib
import os
import subprocess
import sys
import tempfile


def compare(fresh_dir, committed_dir, shown):
    """The failures of one folder against its regenerated copy."""
    want, have = sorted(os.listdir(fresh_dir)), sorted(os.listdir(committed_dir))
    failures = ["%s/%s: not committed" % (shown, f) for f in want if f not in have]
    failures += ["%s/%s: committed but not generated" % (shown, f) for f in have if f not in want]
    for name in want:
        if name not in have:
            continue
        with open(os.path.join(fresh_dir, name), encoding="utf-8") as f:
            fresh = f.read()
        with open(os.path.join(committed_dir, name), encoding="utf-8") as f:
            old = f.read()
        if fresh != old:
            diff = difflib.unified_diff(old.splitlines(True), fresh.splitlines(True),
                                        shown + "/" + name, "regenerated/" + name)
            failures.append("%s/%s differs from what crdgen writes; run `ninja crds`:\n%s"
                            % (shown, name, "".join(diff)))
    return len(want), failures


def main():
    crdgen, crd_dir, schema_dir = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as scratch:
        fresh_crds, fresh_schemas = os.path.join(scratch, "crds"), os.path.join(scratch, "schemas")
        os.mkdir(fresh_crds)
        os.mkdir(fresh_schemas)
        subprocess.run([crdgen, fresh_crds, fresh_schemas], check=True)
        total, failures = 0, []
        for fresh, committed, shown in [(fresh_crds, crd_dir, "deploy/crds"),
                                        (fresh_schemas, schema_dir, "deploy/schemas")]:
            count, f = compare(fresh, committed, shown)
            total += count
            failures += f
    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (total - len(failures) if not failures else 0, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
