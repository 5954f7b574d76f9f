#!/usr/bin/env python3
"""The committed definitions are what crdgen writes: regenerates them into a
scratch folder and fails on any difference, a missing or an extra file.

usage: check_current.py CRDGEN CRD_DIR
"""
import difflib
import os
import subprocess
import sys
import tempfile


def main():
    crdgen, committed = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([crdgen, scratch], check=True)
        want, have = sorted(os.listdir(scratch)), sorted(os.listdir(committed))
        failures = ["%s: not committed" % f for f in want if f not in have]
        failures += ["%s: committed but not generated" % f for f in have if f not in want]
        for name in want:
            if name not in have:
                continue
            with open(os.path.join(scratch, name), encoding="utf-8") as f:
                fresh = f.read()
            with open(os.path.join(committed, name), encoding="utf-8") as f:
                old = f.read()
            if fresh != old:
                diff = difflib.unified_diff(old.splitlines(True), fresh.splitlines(True),
                                            "deploy/crds/" + name, "regenerated/" + name)
                failures.append("%s differs from what crdgen writes; run `ninja crds`:\n%s" % (name, "".join(diff)))
    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (len(want) - len(failures) if not failures else 0, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
