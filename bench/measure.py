#!/usr/bin/env python3
"""Times a command for the benchmark scripts.

Usage: measure.py [-t SECONDS] RUNS COMMAND [ARG...]

Runs COMMAND RUNS times, its input and output on /dev/null, and prints the
median CPU seconds (user + system), the median peak resident KiB and the
median elapsed seconds of the runs, as "CPU PEAK WALL". The figures are the
kernel's accounting of the finished child (wait4), which has finer steps
than /usr/bin/time prints. The peak cannot read below this interpreter's own
(about 10 MiB, which the child holds until it starts the command), so only
peaks well above that say anything. The exit status of the command is not
looked at: a check that refuses its input is timed like one that admits it.

With -t, a run still going after SECONDS is killed and the figures are
"- - -".
"""
import os
import shutil
import signal
import statistics
import sys
import time


def run(argv, devnull, limit):
    """One run: (cpu, peak, wall), or None when it ran past the limit."""
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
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
        os.kill(pid, signal.SIGKILL)

    if limit:
        signal.signal(signal.SIGALRM, kill)
        signal.setitimer(signal.ITIMER_REAL, limit)
    _, _, ru = os.wait4(pid, 0)
    signal.setitimer(signal.ITIMER_REAL, 0)
    if killed:
        return None
    return ru.ru_utime + ru.ru_stime, ru.ru_maxrss, time.monotonic() - start


def main(args):
    limit = 0.0
    if args[:1] == ["-t"]:
        limit, args = float(args[1]), args[2:]
    if len(args) < 2 or not args[0].isdigit() or int(args[0]) < 1:
        sys.exit("usage: measure.py [-t SECONDS] RUNS COMMAND [ARG...]")
    runs, argv = int(args[0]), args[1:]
    if shutil.which(argv[0]) is None:
        sys.exit("measure.py: %s not found" % argv[0])
    devnull = os.open(os.devnull, os.O_RDWR)
    figures = []
    for _ in range(runs):
        f = run(argv, devnull, limit)
        if f is None:
            print("- - -")
            return
        figures.append(f)
    cpu, peak, wall = (statistics.median(column) for column in zip(*figures))
    print("%.4f %d %.4f" % (cpu, peak, wall))


if __name__ == "__main__":
    main(sys.argv[1:])
