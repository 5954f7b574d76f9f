#!/usr/bin/env python3
"""Times commands for the benchmark scripts.

Usage: measure.py [-t SECONDS] [-l MEASURED] RUNS COMMAND [ARG...] [--- COMMAND [ARG...]]...

Runs COMMAND RUNS times, its input and output on /dev/null, and prints the
median CPU seconds (user + system), the median peak resident KiB and the
median elapsed seconds of the runs, as "CPU PEAK WALL". The figures are the
kernel's accounting of the finished child (wait4), which has finer steps
than /usr/bin/time prints. A child forked from this interpreter counts the
interpreter's own memory (about 10 MiB) in its peak; with -l, each command
is started through MEASURED (bench/measured.c, built by the benchmark
scripts), a small program whose own child starts near nothing, and the
figures are those it reports, so that small peaks read true. The exit
status of the command is not looked at: a check that refuses its input is
timed like one that admits it.

Several commands, separated by "---", are run in interleaved rounds (the
first, the second, ..., then the first again), so that a machine whose load
changes during the measurement weighs on each of them alike; one line of
figures is printed per command, in the order given.

With -t, a run still going after SECONDS is killed and the figures of its
command are "- - -"; that command is not run again.
"""
import os
import shutil
import signal
import statistics
import sys
import tempfile
import time


def run(argv, devnull, limit, measured=None):
    """One run: (cpu, peak, wall), or None when it ran past the limit."""
    if measured:
        report = tempfile.NamedTemporaryFile(prefix="measure.", delete=False)
        report.close()
        argv = [measured, report.name] + argv
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        # A group of its own, so that a run past the limit is stopped with
        # the command that MEASURED started.
        os.setpgid(0, 0)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    killed = False

    def kill(*_):
        nonlocal killed
        killed = True
        os.killpg(pid, signal.SIGKILL)

    if limit:
        signal.signal(signal.SIGALRM, kill)
        signal.setitimer(signal.ITIMER_REAL, limit)
    _, _, ru = os.wait4(pid, 0)
    wall = time.monotonic() - start
    signal.setitimer(signal.ITIMER_REAL, 0)
    if not measured:
        return None if killed else (ru.ru_utime + ru.ru_stime, ru.ru_maxrss, wall)
    try:
        with open(report.name) as f:
            figures = f.read().split()
    finally:
        os.unlink(report.name)
    if killed:
        return None
    if len(figures) != 3:
        sys.exit("measure.py: %s reported nothing for %s" % (measured, " ".join(argv[2:])))
    user, system, peak = figures
    return float(user) + float(system), int(peak), wall


def main(args):
    limit, measured = 0.0, None
    while args[:1] in (["-t"], ["-l"]) and len(args) > 1:
        if args[0] == "-t":
            limit = float(args[1])
        else:
            measured = args[1]
        args = args[2:]
    if len(args) < 2 or not args[0].isdigit() or int(args[0]) < 1:
        sys.exit("usage: measure.py [-t SECONDS] [-l MEASURED] RUNS COMMAND [ARG...] [--- COMMAND [ARG...]]...")
    runs, commands = int(args[0]), [[]]
    for arg in args[1:]:
        if arg == "---":
            commands.append([])
        else:
            commands[-1].append(arg)
    for argv in commands:
        if not argv:
            sys.exit("measure.py: an empty command")
        if shutil.which(argv[0]) is None:
            sys.exit("measure.py: %s not found" % argv[0])
    devnull = os.open(os.devnull, os.O_RDWR)
    figures = [[] for _ in commands]
    stopped = [False] * len(commands)
    for _ in range(runs):
        for i, argv in enumerate(commands):
            if stopped[i]:
                continue
            f = run(argv, devnull, limit, measured)
            if f is None:
                stopped[i] = True
            else:
                figures[i].append(f)
    for i in range(len(commands)):
        if stopped[i]:
            print("- - -")
            continue
        cpu, peak, wall = (statistics.median(column) for column in zip(*figures[i]))
        print("%.4f %d %.4f" % (cpu, peak, wall))

if __name__ == "__main__":
    main(sys.argv[1:])
