/* Runs one command and writes what the kernel accounted for it: its CPU
 * seconds (user, system) and its peak resident KiB. bench/measure.py starts
 * commands through this small program because a process forked from the
 * Python interpreter counts the interpreter's memory (about 10 MiB) in its
 * own peak, while one forked from here starts near nothing.
 *
 * Usage: measured OUT COMMAND [ARG...]
 *   writes "USER SYSTEM PEAK_KIB" to OUT once COMMAND has ended, and exits
 *   with COMMAND's exit status (128 + the signal's number when a signal
 *   ended it; 127 when it could not be started).
 *
 * Built by the benchmark scripts: cc -O2 measured.c
 */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: measured OUT COMMAND [ARG...]\n");
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    return 127;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) < 0) {
    perror("wait4");
    return 127;
  }
  FILE *out = fopen(argv[1], "w");
  if (out == NULL) {
    perror(argv[1]);
    return 127;
  }
  fprintf(out, "%ld.%06ld %ld.%06ld %ld\n", (long)ru.ru_utime.tv_sec, (long)ru.ru_utime.tv_usec,
          (long)ru.ru_stime.tv_sec, (long)ru.ru_stime.tv_usec, ru.ru_maxrss);
  if (fclose(out) != 0) {
    perror(argv[1]);
    return 127;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
