#!/usr/bin/env python3
"""Runs the command lines of README.md against a built tool, so that the
README cannot fall behind the tool.

    python3 scripts/readme.py BUILD_DIR

The lines run as a new user runs them after the set-up: in a fresh clone of
this checkout (its committed state plus the changes to tracked files), from
the clone's root, one shell for all of them, with BUILD_DIR standing in as
the clone's build-release/ (the folder that scripts/demo.sh builds and the
README puts on PATH), and HOME a scratch folder. Nothing is built.

What runs: every command line of the fenced ```sh blocks, in order (a line
ending in a backslash continues on the next). Skipped, and listed by name:
- a line that ends with a comment "# needs: WHAT" (cosign, a cluster, root,
  ...), unless WHAT is named in the environment variable README_NEEDS
  (words separated by spaces), which says what this machine has;
- the set-up, which has run before, and builds: scripts/demo.sh, test.sh,
  deps.sh, build.sh and fuzz.sh, and configuring or building with cmake or
  ninja (cmake --install runs).

A ```text block right after an sh block (blank lines between them at most)
shows what that block's last command prints, standard output and standard
error together, and ends with the line "(exit status N)". The output must
match; a line "..." stands for any number of lines, and "..." inside a line
for any text. Every other command must end with status 0.

Afterwards the clone must be as clean as `git status --porcelain` sees it:
whatever the examples write must be covered by .gitignore.

Exit status 0 when everything held, 1 otherwise, 77 when this is not a git
checkout (nothing to clone).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

BUILD_NAME = "build-release"
SETUP = re.compile(
    r"^(sudo\s+)?(bash\s+)?(\./)?scripts/(demo|test|deps|build|fuzz)\.sh\b"
    r"|^(sudo\s+)?(cmake\s+(-S|-B|--build)|ninja\b)"
)
NEEDS = re.compile(r"#\s*needs:\s*(.+?)\s*$")
STATUS = re.compile(r"^\(exit status (\d+)\)$")


class Command:
    def __init__(self, line, text):
        self.line = line  # line number in the README
        self.text = text
        self.expected = None  # expected output lines, without the status line
        self.status = 0
        self.needs = None
        self.setup = False
        m = NEEDS.search(text)
        if m:
            self.needs = m.group(1)
        elif SETUP.search(text):
            self.setup = True


def blocks(lines):
    """(info, first line number, lines, line number after the block) of each fenced block."""
    out = []
    i = 0
    while i < len(lines):
        m = re.match(r"^```(\S*)\s*$", lines[i])
        if not m:
            i += 1
            continue
        start = i + 1
        j = start
        while j < len(lines) and not lines[j].startswith("```"):
            j += 1
        out.append((m.group(1), start + 1, lines[start:j], j + 1))
        i = j + 1
    return out


def commands(lines):
    cmds = []
    problems = []
    found = blocks(lines)
    for n, (info, first, body, end) in enumerate(found):
        if info != "sh":
            continue
        block = []
        pending, pending_line = "", 0
        for k, raw in enumerate(body):
            if not pending and (not raw.strip() or raw.lstrip().startswith("#")):
                continue
            if not pending:
                pending_line = first + k
            pending += raw
            if raw.endswith("\\"):
                pending += "\n"
                continue
            block.append(Command(pending_line, pending))
            pending = ""
        if pending:
            problems.append(f"README.md:{pending_line}: the command continues past its block")
        cmds.extend(block)
        if n + 1 >= len(found) or found[n + 1][0] != "text" or not block:
            continue
        info2, first2, body2, _ = found[n + 1]
        if any(l.strip() for l in lines[end : first2 - 2]):
            continue  # prose between: not this block's output
        m = STATUS.match(body2[-1]) if body2 else None
        if not m:
            problems.append(f"README.md:{first2 - 1}: an output block ends with its \"(exit status N)\" line")
            continue
        block[-1].expected = body2[:-1]
        block[-1].status = int(m.group(1))
    return cmds, problems


def pattern(expected):
    parts = []
    for line in expected:
        if line == "...":
            parts.append(r"(?:[^\n]*\n)*")
        else:
            parts.append(r"[^\n]*".join(re.escape(p) for p in line.split("...")) + "\n")
    return re.compile("".join(parts))


def git(*args, cwd):
    return subprocess.run(["git", *args], cwd=cwd, check=True, text=True, stdout=subprocess.PIPE).stdout.strip()


def main():
    if len(sys.argv) != 2:
        print("usage: python3 scripts/readme.py BUILD_DIR", file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    src = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if subprocess.run(["git", "rev-parse", "--git-dir"], cwd=src, capture_output=True).returncode != 0:
        print(f"readme: {src} is not a git checkout; nothing to clone")
        return 77
    with open(os.path.join(src, "README.md"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    cmds, problems = commands(lines)
    have = set(os.environ.get("README_NEEDS", "").split())

    scratch = tempfile.mkdtemp(prefix="readme.")
    try:
        clone, home, outdir = (os.path.join(scratch, d) for d in ("clone", "home", "out"))
        os.makedirs(home)
        os.makedirs(outdir)
        # The committed state plus the changes to tracked files, without
        # touching the checkout (git stash create only makes a commit object).
        rev = git("-c", "user.name=readme", "-c", "user.email=readme@localhost", "stash", "create", cwd=src) or git("rev-parse", "HEAD", cwd=src)
        git("clone", "-q", "--shared", "--no-checkout", src, clone, cwd=scratch)
        git("-c", "advice.detachedHead=false", "checkout", "-q", "--detach", rev, cwd=clone)
        os.symlink(build, os.path.join(clone, BUILD_NAME))

        script = ["set +e"]
        run = []
        skipped = {}
        for c in cmds:
            if c.setup:
                skipped.setdefault("set-up or build", []).append(c)
            elif c.needs and not all(w in have for w in re.split(r"[\s,]+", c.needs) if w):
                skipped.setdefault(c.needs, []).append(c)
            else:
                i = len(run)
                run.append(c)
                script += ["{", c.text, f"}} > {outdir}/{i} 2>&1 < /dev/null", f"echo $? > {outdir}/{i}.status"]
        env = {k: v for k, v in os.environ.items() if not k.startswith(("GIT_", "TOLVIN_"))}
        env.update(HOME=home, LC_ALL="C.UTF-8")
        subprocess.run(["bash", "--noprofile", "--norc", "-c", "\n".join(script)], cwd=clone, env=env,
                       stdin=subprocess.DEVNULL)

        for i, c in enumerate(run):
            try:
                with open(f"{outdir}/{i}", encoding="utf-8", errors="replace") as f:
                    out = f.read()
                with open(f"{outdir}/{i}.status") as f:
                    status = int(f.read())
            except (OSError, ValueError):
                problems.append(f"README.md:{c.line}: did not run (an earlier line ended the shell?): {c.text}")
                continue
            if out and not out.endswith("\n"):
                out += "\n"  # a message written without its line feed (open) still shows as a line
            if status != c.status:
                problems.append(f"README.md:{c.line}: exit status {status}, want {c.status}: {c.text}\n{out}")
            elif c.expected is not None and not pattern(c.expected).fullmatch(out):
                want = "\n".join(c.expected)
                problems.append(f"README.md:{c.line}: output differs: {c.text}\n--- README\n{want}\n--- tool\n{out}")

        leftovers = git("status", "--porcelain", cwd=clone)
        if leftovers:
            problems.append("the README's commands leave files that .gitignore does not cover:\n" + leftovers)

        print(f"readme: {len(run)} command line(s) run")
        for why, cs in skipped.items():
            print(f"readme: skipped ({why}): " + "; ".join(f"line {c.line}" for c in cs), flush=True)
        for p in problems:
            print(f"readme: FAIL {p}", file=sys.stderr)
        return 1 if problems else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
