/*
 * Test helpers that prepare files and archive images, run a program and collect what it printed.
 * Images are built in memory by BigImage, or read back by ParseBig and EntryData, so expected
 * bytes don't depend on the program under test. Run has one body for Windows and one for Posix,
 * with the same shape: pipes for the three standard streams, a child process, a thread that feeds
 * its input, a thread that reads its errors, and the calling thread reading its output. The exit
 * status is collected after both output streams have reached their end. Failures of the helpers
 * themselves are mostly thrown as std::runtime_error, while a failing child is reported through
 * RunResult.
 */
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "hoardex/version.h"

namespace testsupport {

#ifdef _WIN32
// Creating the folder is also the test for a free name: CreateDirectoryA fails on a name that
// exists, and the loop moves on to another number. Two test processes therefore can't both claim
// one folder.
ScratchDir::ScratchDir() {
  // The folder as the system names it (drive and backslashes), as a user
  // would pass it on the command line.
  char temp[MAX_PATH + 1] = {};
  if (::GetTempPathA(sizeof temp, temp) == 0) throw std::runtime_error("GetTempPathA failed");
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    char name[64];
    // The process id and the tick count set concurrent and successive runs apart; the attempt
    // number changes the name even within one clock tick.
    const unsigned long number = ::GetTickCount() * 7919ul + attempt * 104729ul + ::GetCurrentProcessId();
    std::snprintf(name, sizeof name, "hoardex-test-%08lX", number & 0xFFFFFFFFul);
    const std::string candidate = std::string(temp) + name;
    if (::CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder");
}
#else
ScratchDir::ScratchDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/hoardex-test-XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated copy.
  // It makes the folder with mode 0700, hence the chmod afterwards that lets other users in.
  std::vector<char> buffer(base.begin(), base.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
  ::chmod(path_.c_str(), 0755);
}
#endif

// The error_code overloads keep failures from throwing, since an exception leaving a destructor
// would end the test process.
ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Unprivileged runs may have left read-only folders; make them removable.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator yields a folder before it opens it, so the rights added here are in place when
    // increment() descends. Changing them after the increment would be too late for a folder
    // without read or search rights.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // For an empty file this insertion sets the failbit of s, but str() still gives the empty
  // string, so an empty file isn't taken for an error.
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("short write " + path);
}

bool Exists(const std::string& path) {
#ifdef _WIN32
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat st;
  // lstat looks at the link itself, so a symbolic link with a missing target counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
#endif
}

std::string Noise(std::size_t count, std::uint32_t seed) {
  std::string s(count, '\0');
  // This is a xorshift generator, in which a state of zero would stay zero for good; the + 1 makes
  // seed 0 start from 1. With that seed the state becomes 0x2001, stays so after the second shift,
  // then turns into 0x42021, so the first byte is 0x21.
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified; sorting makes the result comparable with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string BE32(std::int32_t value) {
  // Shifting the unsigned value moves plain bits, so negative numbers come out as two's
  // complement: 258 gives 00 00 01 02 and -2 gives FF FF FF FE. The braced list below builds the
  // string from four characters, so zero bytes are kept.
  const auto v = static_cast<std::uint32_t>(value);
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string LE32(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                     static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

std::string Zeros(std::size_t count) { return std::string(count, '\0'); }

BigImage& BigImage::Add(const std::string& name, const std::string& data, std::int64_t offset) {
  // The recorded size comes from the data. A negative offset, as in the default, leaves the
  // placing to Bytes().
  items_.push_back({name, data, offset, static_cast<std::int32_t>(data.size()), true});
  return *this;
}

BigImage& BigImage::AddRecord(const std::string& name, std::int32_t offset, std::int32_t size) {
  // hasData is false, so Bytes() writes the record but copies nothing to its offset and doesn't
  // lengthen the image for it. A negative offset asks for automatic placing here too, and then
  // size bytes are reserved.
  items_.push_back({name, {}, offset, size, false});
  return *this;
}

BigImage& BigImage::MinLength(std::int64_t length) {
  minLength_ = length;
  return *this;
}

std::int64_t BigImage::DirectorySize() const {
  // The fixed part is the 16-byte header and three closing zero bytes. A record takes two 4-byte
  // numbers, the name and its terminator, hence 9 plus the name: a lone "a.txt" gives 19 + 14 =
  // 33.
  std::int64_t size = 16 + 3;
  for (const auto& item : items_) size += 9 + static_cast<std::int64_t>(item.name.size());
  return size;
}

// Works in two passes: it places the blocks and notes their offsets, then writes the directory
// over the start of the image. The directory goes in last because it needs the offsets and the
// final length; a block placed at a low explicit offset is overwritten where the two overlap.
std::string BigImage::Bytes() const {
  const std::int64_t dirSize = DirectorySize();
  // Rounds up to a multiple of 16: 33 becomes 48, while 48 stays 48.
  const std::int64_t padded = (dirSize + 15) / 16 * 16;
  std::string out(static_cast<std::size_t>(padded), '\0');
  std::int64_t next = padded;
  std::vector<std::int64_t> offsets;
  for (const auto& item : items_) {
    std::int64_t offset = item.offset;
    if (offset < 0) {
      // Only automatic placing moves next forward; explicit offsets leave it alone and may overlap
      // other blocks on purpose. With entries "a" and "b" of 5 bytes each, the directory is 39
      // bytes, padded to 48, so the blocks land at 48 and 53.
      offset = next;
      next += item.size;
    }
    offsets.push_back(offset);
    if (item.hasData) {
      const std::size_t end = static_cast<std::size_t>(offset) + item.data.size();
      // The image grows when a block ends past it and is never cut, so blocks may come in any
      // order of offsets. Gaps between them read as zeros.
      if (out.size() < end) out.resize(end, '\0');
      std::memcpy(out.data() + offset, item.data.data(), item.data.size());
    }
  }
  if (static_cast<std::int64_t>(out.size()) < minLength_) out.resize(static_cast<std::size_t>(minLength_), '\0');
  std::string dir = "BIGF";
  // Taken after the MinLength padding, so the default size field covers the padding as well.
  const std::int32_t length = static_cast<std::int32_t>(out.size());
  // An override changes just the number stored in the header; the records, their count and the
  // layout stay as built. This is how a header that contradicts its contents is made.
  dir += haveArchiveSize_ ? LE32(static_cast<std::int32_t>(archiveSizeRaw_)) : LE32(length);
  dir += BE32(haveEntryCount_ ? entryCount_ : static_cast<std::int32_t>(items_.size()));
  dir += BE32(haveDirectorySize_ ? directorySize_ : static_cast<std::int32_t>(dirSize));
  for (std::size_t i = 0; i < items_.size(); ++i) {
    dir += BE32(static_cast<std::int32_t>(offsets[i]));
    dir += BE32(items_[i].size);
    dir += items_[i].name;
    dir += '\0';
  }
  dir += Zeros(3);
  if (dir.size() > out.size()) out.resize(dir.size(), '\0');
  std::memcpy(out.data(), dir.data(), dir.size());
  return out;
}

ParsedBig ParseBig(const std::string& bytes) {
  // The step through unsigned char stops bytes from 0x80 up being sign-extended and spoiling the
  // OR below. at() throws std::out_of_range when a directory runs past the end of the image.
  auto u8 = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(i))); };
  auto be = [&](std::size_t i) {
    return static_cast<std::int32_t>((u8(i) << 24) | (u8(i + 1) << 16) | (u8(i + 2) << 8) | u8(i + 3));
  };
  if (bytes.size() < 16 || bytes.compare(0, 4, "BIGF") != 0) throw std::runtime_error("not a BIG image");
  ParsedBig parsed;
  // The archive size is the one little-endian field; the count, the directory size and the records
  // are big-endian.
  parsed.archiveSizeLE = u8(4) | (u8(5) << 8) | (u8(6) << 16) | (u8(7) << 24);
  parsed.entryCount = be(8);
  parsed.directorySize = be(12);
  std::size_t pos = 16;
  // The entry count drives the loop and the directory size is merely reported, so a wrong
  // directory size doesn't change which records are read. A count of zero or less gives no
  // entries.
  for (std::int32_t i = 0; i < parsed.entryCount; ++i) {
    ParsedEntry entry{{}, be(pos), be(pos + 4)};
    pos += 8;
    while (bytes.at(pos) != '\0') entry.name += bytes[pos++];
    // Steps over the name's terminator to the next record.
    ++pos;
    parsed.entries.push_back(entry);
  }
  return parsed;
}

std::string EntryData(const std::string& bytes, const ParsedEntry& entry) {
  // substr cuts a size that reaches past the end down to what is there, and throws
  // std::out_of_range when the offset itself lies beyond the end.
  return bytes.substr(static_cast<std::size_t>(entry.offset), static_cast<std::size_t>(entry.size));
}

#ifdef _WIN32
namespace {

// Reads until the pipe breaks, which happens once the last handle to its write end is closed. The
// leading :: is needed, because the plain name would find this namespace's own ReadFile.
std::string Drain(HANDLE pipe) {
  std::string data;
  char buffer[65536];
  DWORD n = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) data.append(buffer, n);
  return data;
}

// One argument as the C runtime's command-line parser reads it back.
std::string Quote(const std::string& arg) {
  // Backslashes alone need no quoting, since they are literal unless a quote follows them. An
  // empty argument does need quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. Before a quote they
    // are doubled and one more escapes the quote itself, so one backslash and a quote become three
    // backslashes and a quote; before other characters they go out unchanged.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes stand before the closing quote, so they are doubled; otherwise the last
  // one would escape that quote and the next argument would be joined to this one.
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

}  // namespace

RunResult Run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  if (options.unprivileged || options.fileSizeLimit >= 0 || options.addressSpaceLimit >= 0) {
    throw std::runtime_error("unprivileged runs and process limits are Posix only");
  }
  // Makes both ends of the pipes inheritable, as the child must receive its three ends through
  // inheritance.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (!::CreatePipe(&inRead, &inWrite, &inherit, 0) || !::CreatePipe(&outRead, &outWrite, &inherit, 0) ||
      !::CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
  // The parent's ends must not pass to the child: a child holding inWrite would keep its own
  // standard input open and wait for its end forever.
  for (HANDLE own : {inWrite, outRead, errRead}) ::SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
  std::string commandLine = Quote(program);
  for (const auto& arg : args) {
    commandLine += ' ';
    commandLine += Quote(arg);
  }
  // The child inherits this process's environment with the extra entries.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const auto& assignment : options.env) {
    const std::size_t eq = assignment.find('=');
    const std::string name = assignment.substr(0, eq);
    char old[32768];
    const DWORD n = ::GetEnvironmentVariableA(name.c_str(), old, sizeof old);
    // Without a saved value the restore further down removes the variable. The change is made to
    // this whole process, so other threads see it until then.
    saved.emplace_back(name, n > 0 && n < sizeof old ? std::optional<std::string>(std::string(old, n)) : std::nullopt);
    ::SetEnvironmentVariableA(name.c_str(), eq == std::string::npos ? "" : assignment.c_str() + eq + 1);
  }
  // The same for the narrow and the wide call.
  auto withPipes = [&](auto startup) {
    // cb has to be the size of the structure actually passed; taking it from the parameter gives
    // the right one for both variants.
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    return startup;
  };
  STARTUPINFOA startup = withPipes(STARTUPINFOA{});
  PROCESS_INFORMATION process{};
  // Wine now and then fails to start a process when it is busy; the
  // program under test has not run then, so trying again changes nothing.
  BOOL started = FALSE;
  DWORD startError = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    // The waits are 200, 400, 600 and 800 ms, so a program that can't be started is reported after
    // about two seconds.
    if (attempt > 0) ::Sleep(200 * attempt);
    if (options.utf8) {
      // A user's typing in any script reaches the program as UTF-16.
      auto wide = [](const std::string& text) {
        // UTF-8 text never yields more UTF-16 units than it has bytes, so this size is enough. The
        // extra unit keeps the buffer non-empty for empty text.
        std::wstring out(text.size() + 1, L'\0');
        const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                            out.data(), static_cast<int>(out.size()));
        // The call also returns 0 for an empty input, which is legitimate here for an unset
        // folder; 0 for other text means invalid UTF-8.
        if (n < 0 || (n == 0 && !text.empty())) throw std::runtime_error("not UTF-8: " + text);
        out.resize(static_cast<std::size_t>(n));
        return out;
      };
      // A modifiable copy, because CreateProcessW may write into the command line it is given.
      std::wstring line = wide(commandLine);
      const std::wstring folder = wide(options.cwd);
      STARTUPINFOW startupW = withPipes(STARTUPINFOW{});
      started = ::CreateProcessW(wide(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 folder.empty() ? nullptr : folder.c_str(), &startupW, &process);
    } else {
      started = ::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 options.cwd.empty() ? nullptr : options.cwd.c_str(), &startup, &process);
    }
    // Read at once, before the calls below can replace the thread's last error.
    if (!started) startError = ::GetLastError();
  }
  for (const auto& [name, value] : saved) {
    ::SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
  }
  // The child has its own copies by now. If the parent kept outWrite or errWrite open, Drain would
  // never see the end of those pipes.
  for (HANDLE childs : {inRead, outWrite, errWrite}) ::CloseHandle(childs);
  if (!started) {
    for (HANDLE own : {inWrite, outRead, errRead}) ::CloseHandle(own);
    throw std::runtime_error("CreateProcess failed for " + program + " (error " + std::to_string(startError) + ")");
  }
  // The three streams are served at the same time because pipes hold little: a child blocked on a
  // full error pipe would stop reading its input and writing its output, and the run would hang.
  std::thread feeder([&] {
    std::size_t done = 0;
    while (done < options.input.size()) {
      DWORD n = 0;
      if (!::WriteFile(inWrite, options.input.data() + done, static_cast<DWORD>(options.input.size() - done), &n,
                       nullptr) || n == 0) {
        // A child may exit or close its input without reading it through; that ends the feeding
        // and isn't an error.
        break;
      }
      done += n;
    }
    ::CloseHandle(inWrite);
  });
  std::string err;
  std::thread errReader([&] { err = Drain(errRead); });
  RunResult result;
  result.out = Drain(outRead);
  errReader.join();
  feeder.join();
  ::CloseHandle(outRead);
  ::CloseHandle(errRead);
  result.err = err;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  // All of it, as cmd's errorlevel sees it: a -1 must not pass for 255.
  result.status = static_cast<int>(code);
  return result;
}
#else
namespace {

std::string Drain(int fd) {
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt the read before data arrives, so it is tried again. A result of 0
    // means that the last write end was closed.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

// A copy of program in a folder every user can enter, made once per program and process: the build tree may be
// private (a clone in root's home folder), and an unprivileged run must not need to reach it.
std::string ReachableCopy(const std::string& program) {
  static std::map<std::string, std::string> copies;
  // Static, so the copies last until the process ends, when the ScratchDir destructors remove
  // them. The pointers are needed because a ScratchDir can be neither copied nor moved.
  static std::vector<std::unique_ptr<ScratchDir>> folders;
  static std::mutex guard;
  const std::lock_guard<std::mutex> lock(guard);
  if (auto found = copies.find(program); found != copies.end()) return found->second;
  folders.push_back(std::make_unique<ScratchDir>());
  const std::string copy = *folders.back() / std::filesystem::path(program).filename().string();
  std::filesystem::copy_file(program, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  // Entered last, after the copy and its permissions have succeeded, so a failed attempt isn't
  // remembered as a usable copy.
  return copies[program] = copy;
}

}  // namespace

RunResult Run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  int inPipe[2], outPipe[2], errPipe[2];
  std::vector<std::string> argv;
  if (options.unprivileged) {
    // setpriv replaces itself with the program, so the pid and the status seen below are the
    // program's own. The copy is made here, before the fork, where a failure can still be thrown
    // to the test.
    argv = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", ReachableCopy(program)};
  } else {
    argv = {program};
  }
  argv.insert(argv.end(), args.begin(), args.end());
  if (::pipe(inPipe) != 0 || ::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(inPipe[0], 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    // The duplicates on 0, 1 and 2 remain. An inPipe[1] left open in the child would keep its
    // standard input from ever ending.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
    // The child leaves through _exit, so that it neither unwinds into the test's code nor flushes
    // buffers copied from the parent. As the folder changes before execv, a relative program path
    // is looked up from options.cwd.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    // An ignored signal stays ignored across execv, so a write beyond the limit fails with EFBIG
    // in the program instead of killing it.
    if (options.fileSizeLimit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimit >= 0) {
      struct rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                          static_cast<rlim_t>(options.addressSpaceLimit)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    // putenv keeps the pointer rather than a copy; the strings live in options and outlast the
    // call to execv.
    for (const auto& assignment : options.env) ::putenv(const_cast<char*>(assignment.c_str()));
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // SIGPIPE would kill the test process when the child ends without reading its input. Ignoring it
  // affects the whole process, not just this thread, and isn't undone; write then returns an error
  // and the loop stops.
  std::thread feeder([&] {
    ::signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    while (done < options.input.size()) {
      ssize_t n = ::write(inPipe[1], options.input.data() + done, options.input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(inPipe[1]);
  });
  std::string err;
  std::thread errReader([&] { err = Drain(errPipe[0]); });
  RunResult result;
  result.out = Drain(outPipe[0]);
  errReader.join();
  feeder.join();
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  result.err = err;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit status of 3 stays 3, while a run ended by SIGKILL (9) gives 137, as a shell would show
  // it.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}
#endif

std::string HoardexPath() {
  // A run from a copy of the build (the Windows tests under Wine) names its own.
  const char* chosen = std::getenv("HOARDEX_TEST_BINARY");
  // An empty variable counts as unset, and the path compiled in is used.
  return chosen != nullptr && chosen[0] != '\0' ? chosen : HOARDEX_BINARY;
}

RunResult Hoardex(const std::vector<std::string>& args, const RunOptions& options) {
  return Run(HoardexPath(), args, options);
}

// Writes the two signature bytes, the size as three big-endian bytes, literal runs, and a closing
// code that carries the last 0 to 3 bytes. "abcdef" becomes 10 FB 00 00 06, E0 with "abcd", then
// FE with "ef". The size field has 24 bits, so data must be shorter than 16 MiB.
std::string StoredBlock(const std::string& data) {
  std::string out = "\x10\xFB";
  const auto size = static_cast<std::uint32_t>(data.size());
  out += static_cast<char>(size >> 16);
  out += static_cast<char>(size >> 8);
  out += static_cast<char>(size);
  std::size_t at = 0;
  while (data.size() - at >= 4) {
    // A run must be a multiple of 4 and at most 112: 117 bytes are split into runs of 112 and 4,
    // with 1 byte left for the closing code.
    const std::size_t run = std::min<std::size_t>(112, (data.size() - at) & ~std::size_t{3});
    // Lengths 4 to 112 map to codes E0 to FB. A longer run would reach FC to FF, the codes that
    // end the block.
    out += static_cast<char>(0xE0 | ((run - 4) >> 2));
    out.append(data, at, run);
    at += run;
  }
  // Written even when no bytes are left, as FC, because this code marks the end of the data.
  out += static_cast<char>(0xFC | (data.size() - at));
  out.append(data, at, std::string::npos);
  return out;
}

// The versions are CMake's: the tests check how they are shown.
const char kBanner[] = "Hoardex version " HOARDEX_TOOL_VERSION " - Coffer class version: " HOARDEX_ENGINE_VERSION "\n";
namespace {

// What the system says of that error (Posix: ENOENT whatever is asked).
std::string SystemText([[maybe_unused]] unsigned long code) {
#ifdef _WIN32
  char text[512] = {};
  // Messages may contain placeholders such as %1; without IGNORE_INSERTS the call would look for
  // arguments that aren't supplied.
  constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = ::FormatMessageA(kFlags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                  text, sizeof text, nullptr);
  // Language 0 lets the system choose, for installations that lack the US English messages.
  if (length == 0) length = ::FormatMessageA(kFlags, nullptr, code, 0, text, sizeof text, nullptr);
  std::string said(text, length);
  // System messages end in a full stop and a line break; both are stripped, so the text can be
  // quoted within a longer line.
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' || said.back() == '.')) {
    said.pop_back();
  }
  return said;
#else
  return std::strerror(ENOENT);
#endif
}

}  // namespace

const std::string& NoSuchFile() {
  static const std::string text = SystemText(2);  // ERROR_FILE_NOT_FOUND
  return text;
}

const std::string& NoSuchPath() {
  static const std::string text = SystemText(3);  // ERROR_PATH_NOT_FOUND
  return text;
}

// The banner is repeated as a literal because the array kBanner can't be joined to one; a change
// to its wording has to be made in both.
const char kUsage[] =
    "Hoardex version " HOARDEX_TOOL_VERSION " - Coffer class version: " HOARDEX_ENGINE_VERSION "\n"
    "-----------------\nUsage:\nListing   : hoardex /l [bigfile]\n"
    "Importing : hoardex /i [bigfile] [internalfile] [sourcefile] {/c}\n"
    "Importing : hoardex /il [bigfile] [listfile]\n"
    "Exporting : hoardex /e [bigfile] [internalfile] [destfile]\n"
    "Exporting : hoardex /el [bigfile] [listfile]\n"
    "Rebuilding: hoardex /r [bigfile]\n"
    "Creating  : hoardex /n [bigfile]\n"
    "Adding    : hoardex /a [bigfile] [folder] {prefix} {/c|/c9}\n"
    "Updating  : hoardex /u [bigfile] [folder] {prefix} {/c|/c9} {/dry}\n"
    "Deleting  : hoardex /d [bigfile] [names or patterns]\n"
    "Renaming  : hoardex /rn [bigfile] [internalfile] [newname]\n"
    "Extracting: hoardex /x [bigfile] [folder] {patterns}\n"
    "Testing   : hoardex /t [bigfile]\n"
    "Comparing : hoardex /cmp [bigfile] [bigfile or folder] {prefix}\n"
    "Listing   : hoardex /lv [bigfile]  (sizes, ratio, total)\n"
    "Listing   : hoardex /lt [bigfile]  (tab-separated, for programs)\n"
    "-----------------\n";

}  // namespace testsupport
