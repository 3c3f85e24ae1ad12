// timed_run TIMES COMMAND [ARG...]: runs the command as the shell would and appends to the file TIMES a line
// "seconds peak-KiB" of that one process tree: wall time from just before the start to the end, and the
// largest resident set of the command or the children it waited for. Timing with date and /usr/bin/time
// from a shell costs some 30 ms of forks per run, which would swamp a change that takes 20.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: timed_run TIMES COMMAND [ARG...]\n");
    return 2;
  }
  timespec t0{}, t1{};
  clock_gettime(CLOCK_MONOTONIC, &t0);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) < 0) {
    std::perror("wait4");
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &t1);
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  const double seconds = static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) / 1e9;
  const long peak = usage.ru_maxrss > children.ru_maxrss ? usage.ru_maxrss : children.ru_maxrss;
  std::FILE* times = std::fopen(argv[1], "a");
  if (times == nullptr || std::fprintf(times, "%.4f %ld\n", seconds, peak) < 0 || std::fclose(times) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
