/*
 * Runs the hoardex program as a traced child and stops it at the entry and exit of its system
 * calls. At an entry it can kill the child before the call takes effect, turn a read or write of a
 * chosen file into an I/O error, or let the caller act while the child stands still. The parent's
 * loop counts the calls as they come, so a caller can name the call to strike by its number. The
 * result holds these counts, the exit status and the output.
 */
#include "tests/support/fault_trace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/test_support.h"

namespace testsupport {

namespace {

// Decides which calls killBefore numbers, so adding or removing one here shifts those numbers. An
// open counts when its flags could write, create or truncate; flushes count too, so that a kill
// can fall between a write and its flush.
bool ChangesFiles(const __ptrace_syscall_info& info) {
  const auto& a = info.entry.args;
  switch (info.entry.nr) {
    case SYS_write:
    case SYS_writev:
    case SYS_pwrite64:
    case SYS_pwritev:
    case SYS_pwritev2:
      return a[0] > 2;  // the console does not count
    case SYS_openat:
      return (a[2] & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
    case SYS_open:
      return (a[1] & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
    case SYS_creat:
    case SYS_ftruncate:
    case SYS_truncate:
    case SYS_fallocate:
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_link:
    case SYS_linkat:
    case SYS_unlink:
    case SYS_unlinkat:
    case SYS_mkdir:
    case SYS_mkdirat:
    case SYS_fsync:
    case SYS_fdatasync:
      return true;
    default:
      return false;
  }
}

bool IsWrite(std::uint64_t nr) {
  return nr == SYS_write || nr == SYS_writev || nr == SYS_pwrite64 || nr == SYS_pwritev || nr == SYS_pwritev2;
}

bool IsRead(std::uint64_t nr) {
  return nr == SYS_read || nr == SYS_readv || nr == SYS_pread64 || nr == SYS_preadv || nr == SYS_preadv2;
}

// The descriptor belongs to the child, so its path is read from the child's entry in /proc. If
// that fails the result is empty and matches no chosen file.
std::string FdTarget(pid_t pid, std::uint64_t fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/%d/fd/%llu", static_cast<int>(pid), static_cast<unsigned long long>(fd));
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

TraceResult Trace(const TraceOptions& options) {
  std::vector<std::string> argv = {testsupport::HoardexPath()};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(options.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Codes 125 to 127 report a failed start to the parent, which raises an error on them.
    if (in < 0 || out < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // With the signal ignored, a write past the limit fails with an error instead of ending the
    // program; ignored signals stay ignored across exec.
    if (options.fileSizeLimit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // A sanitized build must not look for leaks with ptrace of its own.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    // These come after the sanitizer setting, so a caller can override it. An entry without '=' is
    // skipped.
    for (const std::string& entry : options.env) {
      const std::size_t eq = entry.find('=');
      if (eq != std::string::npos) ::setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
    }
    // The stop raised next gives the parent a moment to set its options before the program starts.
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
    ::raise(SIGSTOP);
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }

  TraceResult result;
  // The links in /proc are absolute and resolved, so the chosen paths must be too; the weak form
  // also accepts a file that does not exist yet.
  auto canonical = [](const std::string& path) {
    return path.empty() ? std::string() : std::filesystem::weakly_canonical(path).string();
  };
  const std::string failingReads = canonical(options.failReadsOf);
  const std::string failingWrites = canonical(options.failWritesOf);
  const std::string pausing = canonical(options.pauseAtWriteOf);
  bool paused = false;
  int* injecting = nullptr;  // the current call was turned into a failure; what to count it as
  int status = 0;
  bool first = true;
  for (;;) {
    if (::waitpid(pid, &status, 0) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("waitpid failed");
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    int deliver = 0;
    const int sig = WSTOPSIG(status);
    // The first stop is the child's own SIGSTOP and is not passed on. The options mark system call
    // stops with 0x80, to tell them from real traps, and kill the child if this process ends.
    if (first) {
      first = false;
      if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                   PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC) != 0) {
        ::kill(pid, SIGKILL);
        throw std::runtime_error("ptrace is not available");
      }
    } else if (sig == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info);
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        if (!paused && !pausing.empty() && IsWrite(info.entry.nr) && FdTarget(pid, info.entry.args[0]) == pausing) {
          paused = true;
          if (options.whilePaused) options.whilePaused();
        }
        // With killBefore 3, two changing calls have run and the third is stopped at its entry.
        if (ChangesFiles(info) && ++result.changes == options.killBefore) {
          ::kill(pid, SIGKILL);
          result.killed = true;
        } else {
          const bool reading = !failingReads.empty() && IsRead(info.entry.nr);
          const bool writing = !failingWrites.empty() && IsWrite(info.entry.nr);
          if (reading && FdTarget(pid, info.entry.args[0]) == failingReads &&
              ++result.fileReads > options.readsBeforeFailure) {
            injecting = &result.failedReads;
          } else if (writing && FdTarget(pid, info.entry.args[0]) == failingWrites &&
                     ++result.fileWrites > options.writesBeforeFailure &&
                     (options.writesFailing < 0 || result.failedWrites < options.writesFailing)) {
            // With writesBeforeFailure 1 and writesFailing 2, writes 2 and 3 fail and write 4 goes
            // through; a negative writesFailing sets no end.
            injecting = &result.failedWrites;
          }
#if defined(__x86_64__)
          if (injecting != nullptr) {
            // Skip the call and make it return EIO.
            user_regs_struct regs;
            ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
            regs.orig_rax = static_cast<unsigned long long>(-1);
            ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
          }
#else
          injecting = nullptr;
#endif
        }
      } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && injecting != nullptr) {
#if defined(__x86_64__)
        user_regs_struct regs;
        ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        // The skipped call's result is set only at its exit, where the C library reads the
        // negative number as errno.
        regs.rax = static_cast<unsigned long long>(-EIO);
        ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
#endif
        ++*injecting;
        injecting = nullptr;
      }
    } else if (sig != SIGTRAP) {
      deliver = sig;
    }
    // A killed child is not resumed; the next waitpid reports its end.
    if (!result.killed) ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFEXITED(status) && (result.status == 125 || result.status == 126 || result.status == 127)) {
    throw std::runtime_error("could not start the traced run");
  }
  result.out = ReadFile(options.outputPath);
  return result;
}

}  // namespace testsupport
