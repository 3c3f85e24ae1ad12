// The one seam between hoardex and the operating system: files opened,
// read, written, synced and locked by position; existence, identity,
// removal and atomic replacement of files; the temporary folder. Everything
// else in hoardex is portable C++ on top of it. Posix and Win32 each have
// one source file behind this header.
#ifndef HOARDEX_PLATFORM_PLATFORM_H
#define HOARDEX_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hoardex::platform {

#ifdef _WIN32
// Windows replaces no file that is still open: close it first.
inline constexpr bool kReplacesOpenFiles = false;
#else
inline constexpr bool kReplacesOpenFiles = true;
#endif

// What a file that takes another's place takes over from it: owner, group
// and permission bits (Posix). Windows keeps nothing this way: a new file's
// rights come from its folder.
struct FileAttributes {
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;
};

struct FileStamp;

// An open file, closed when the object goes. Every read and write names its
// position, so nothing depends on a shared file position, and nothing is
// buffered: what a write returned is with the system.
class File {
 public:
  enum class Mode {
    Read,       // an existing file, for reading only
    ReadWrite,  // an existing file, contents kept
    Create,     // created or emptied, for writing
    CreateNew,  // created for reading and writing; fails when the name exists
  };

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // A closed File when the system refuses.
  static File Open(const char* path, Mode mode);
  // A new, empty file for reading and writing that no folder shows and that
  // goes when it is closed: in memory where the system offers that, else in
  // the temporary folder, removed from it at once (Posix) or on closing
  // (Windows). Closed when the system refuses.
  static File Anonymous();

  bool IsOpen() const;
  explicit operator bool() const { return IsOpen(); }

  // All count bytes at position, or false (a read error or the end of the
  // file came first).
  bool ReadAt(std::int64_t position, void* data, std::size_t count) const;
  // Up to count bytes at position: the number read (0 at the end of the
  // file), or -1 on a read error.
  std::int64_t ReadSomeAt(std::int64_t position, void* data, std::size_t count) const;
  // On a pipe, which has no positions, the bytes come and go in the order
  // written.
  bool WriteAt(std::int64_t position, const void* data, std::size_t count);
  bool WriteZerosAt(std::int64_t position, std::int64_t count);

  // The length as the system knows it, or -1.
  std::int64_t Length() const;
  // Cuts the file (or extends it with zeros) to length bytes.
  bool Truncate(std::int64_t length);
  // Makes the file at least end bytes long with the space really allocated,
  // so a later overwrite up to end cannot fail for want of room.
  bool Reserve(std::int64_t end);
  // Asks the system to put the file's data on disk.
  bool Sync();
  // Closes now; false when the system reports a failure.
  bool Close();
  // Copies the first length bytes of from to the start of this file, by
  // the system where it can (no round trip through this process).
  bool CopyFrom(const File& from, std::int64_t length);

  // Gives the file the owner and group of attributes (where the process may
  // give a file away) and then their permission bits, on the open file
  // itself. False when the permission bits could not be set.
  bool TakeAttributes(const FileAttributes& attributes);
  // The owner, group and permission bits of the open file (Posix); zeros on
  // Windows. None when the system cannot tell.
  std::optional<FileAttributes> Attributes() const;
  // How many names the file has in folders (hard links); 0 when unknown.
  std::uint32_t LinkCount() const;
  // Gives this file the extended attributes of from (and with them its
  // access control lists, which Posix systems keep as such); nothing to do
  // where the system has none. False when one could not be copied.
  bool CopyExtendedAttributes(const File& from);

  // Advisory locks between runs of hoardex, held until the file is closed:
  // many readers or one writer. With wait false, fails at once when another
  // run holds a lock that excludes this one. Reads and writes are never
  // blocked by them.
  enum class Lock { Shared, Exclusive };
  bool TakeLock(Lock kind, bool wait);
  // Takes a lock without waiting, telling a lock another run holds from a
  // file system that takes no locks.
  enum class Try { Taken, Held, Unsupported };
  Try TryLock(Lock kind);
  // Takes the working mark off (see Folder::CreateWorking): the file is
  // finished, or kept for the user. False when the system refuses.
  bool ClearWorkingMark();
  // True when path names the file this one is (it was not replaced or
  // removed since it was opened).
  bool Is(const char* path) const;
  // True when the file is write-protected: its owner may not write it
  // (Posix), it has the read-only attribute (Windows). Protection binds
  // every user, root and administrators too.
  bool IsWriteProtected() const;
  // What tells this file's later changes from now; none when unknown.
  std::optional<FileStamp> Stamp() const;

 private:
  friend class Folder;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// What tells files apart: the same for every name of one file (hard links
// included), different for any two files that exist at once.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};
// The identity of the file a path names (links followed); none when it
// cannot be reached.
std::optional<FileId> IdentityOf(const char* path);

// What changes when a file is written or replaced: its identity, its length
// and the time of its last write (in the system's own units, to its
// precision). Equal stamps taken apart mean the file was not written in
// between, unless two writes fell within one tick of the system's clock.
struct FileStamp {
  FileId id;
  std::int64_t length = 0;
  std::int64_t written = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file a path names (links followed); none when it cannot
// be reached.
std::optional<FileStamp> StampOf(const char* path);

// One name in a folder, as the folder holds it: links are not followed.
struct FolderEntry {
  enum class Kind { File, Folder, Link, Other };
  std::string name;
  Kind kind = Kind::Other;
  std::int64_t size = 0;      // for files
  std::optional<FileId> id;   // when the listing tells it at no extra cost
  // False when the name the folder holds is no well-formed Unicode (a
  // lone surrogate, Windows): name then shows U+FFFD in its place, for
  // messages only.
  bool exactName = true;
};
// The names in a folder (without "." and ".."), in no particular order.
// False when the folder cannot be read.
bool ListFolder(const char* path, std::vector<FolderEntry>& entries);
// The system's separator of path parts.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
// A backslash separates the parts of a path as a slash does.
inline constexpr bool kBackslashSeparates = true;
#else
inline constexpr char kPathSeparator = '/';
inline constexpr bool kBackslashSeparates = false;
#endif

// An open folder in which files and folders are made and found by name,
// never through a symbolic link: a link (on Windows, any reparse point) in
// the place of a name is treated as something in the way, never followed.
// Posix holds the folder itself, so renaming the folders above it changes
// nothing; Windows holds its path and checks each name as it goes.
class Folder {
 public:
  Folder() = default;
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  // The folder at path, made first when it is missing, with the folders
  // above it that are missing too. A link there is followed: the user named
  // it. created tells whether it was made just now.
  static Folder OpenOrCreate(const char* path, bool& created);
  // The existing folder at path (links followed: the user named it).
  static Folder Open(const char* path);

  bool IsOpen() const;
  explicit operator bool() const { return IsOpen(); }

  enum class Kind { Missing, File, Folder, Other };  // Other: a link, a device, a pipe
  Kind KindOf(const char* name) const;
  // The folder name inside this one, made when missing (created tells).
  // Closed when name is anything else, a link to a folder included, or
  // cannot be made.
  Folder Child(const char* name, bool& created) const;
  // A new file name in this one for reading and writing; fails when name
  // exists in any form.
  File CreateNew(const char* name) const;
  // The same for a working file, which a run writes and then gives another
  // name, keeps for the user or removes. It carries a mark that no finished
  // file has (Posix: the sticky bit, which means nothing on a file), set as
  // it is made, and a shared lock for as long as it is open: a marked file
  // that nobody holds was left by a run that stopped. Windows marks none.
  File CreateWorking(const char* name) const;
  // Removes name when it is such a file left behind: a regular file of this
  // process's user, still marked, that no open file holds locked. True when
  // it went.
  bool RemoveAbandonedWork(const char* name) const;
  // The existing regular file name, for reading only; closed when name is
  // missing, a link or anything but a regular file.
  File OpenExisting(const char* name) const;
  // True when name is a file this process may write and that is not
  // write-protected (see File::IsWriteProtected).
  bool IsWritable(const char* name) const;
  // The attributes of the regular file name (a link is not followed); none
  // when name is no regular file.
  std::optional<FileAttributes> AttributesOf(const char* name) const;
  // True when name is file itself (not a link to it, nor another file).
  bool Names(const char* name, const File& file) const;
  // Puts from in to's place in one step, both names in this folder: a file
  // or a link named to is replaced, never followed. False (both as they
  // were) when to is a folder or the system refuses. durable: the new entry
  // is on disk when this returns (which waits for the disk).
  bool Rename(const char* from, const char* to, bool durable = false) const;
  // Gives from the name to, only when nothing has that name yet, in one step
  // (the entry made durable). False, with both as they were, when to exists
  // or the system refuses.
  bool MoveToNewName(const char* from, const char* to) const;
  // durable: the removal is on disk when this returns (which waits for the
  // disk).
  bool Remove(const char* name, bool durable = false) const;

 private:
#ifdef _WIN32
  std::string Inside(const char* name) const;
  std::string path_;
  bool open_ = false;
#else
  int fd_ = -1;
#endif
};

// Paths are UTF-8 everywhere. Member names are the archive's bytes, which
// the game reads in the system's ANSI code page (Windows); where a member
// name becomes a file name or a file name a member name, it goes through
// that code page, exactly or not at all: a character it cannot hold (or a
// byte it gives no character) is refused, never replaced by '?' or a
// look-alike, which could name another file. Posix takes both as they are.
//
// The file name (UTF-8) that a member name or part of one stands for; false
// when the code page gives no character for its bytes.
bool FileNameOfMember(std::string_view member, std::string& name);
// The member name that a file name (UTF-8) stands for; false when it is no
// well-formed UTF-8 or holds a character the code page cannot hold.
bool MemberNameOfFile(std::string_view name, std::string& member);

// Writes text to stream (standard output or error). Windows: on a console,
// as the characters they are, whatever the console's code page; elsewhere
// in the ANSI code page. Text is UTF-8 where it comes from paths and
// typed words, member names' bytes where it comes from an archive: each
// run of non-ASCII bytes is read as UTF-8 when it is that, and as the code
// page's otherwise. Posix writes the bytes as they are.
bool WriteText(std::FILE* stream, std::string_view text);

// The user this process acts as (its effective user, Posix); 0 on Windows.
std::uint32_t ProcessOwner();

// How many files and folders this process may hold open at once, after
// raising its own limit as far as the system lets it (Posix); Windows has no
// such limit worth counting and answers a large number.
std::size_t RaiseOpenFileLimit();

// A block of size bytes that std::free releases, laid out so that the
// system may back it with large pages: a buffer of megabytes that is
// touched once then costs a few page faults instead of one per 4 KiB (which
// dominates a run that reads, packs and writes a file once). Null when out
// of memory. Sizes below 1 MiB get a plain std::malloc block.
void* AllocateLarge(std::size_t size);
// A block of size bytes (2 MiB or more) laid out for large pages like
// AllocateLarge's, taking no more address space than it needs, which a
// limited address space notices; null when out of memory. UnmapLarge takes
// it back with the same size. (large_pages.h is the way in.)
void* MapLarge(std::size_t size);
void UnmapLarge(void* block, std::size_t size);

// True when standard error goes to a terminal (a console on Windows).
bool StandardErrorIsTerminal();
// True when standard input comes from a terminal (a console on Windows).
bool StandardInputIsTerminal();
// True when standard output and standard error go to one terminal, so that
// a line on either shows where a line on the other stands.
bool StandardOutputSharesTerminal();

// What the system said of the last call that failed on this thread (errno,
// or GetLastError on Windows), as a short text ("No such file or
// directory"); "no reason given" when it said nothing. Ask at once: later
// calls may change it.
std::string LastErrorText();

// The temporary folder, ending in the path separator; empty when unknown.
// Posix: $TMPDIR when set and not empty, otherwise /tmp.
std::string TempFolder();

// Creates a new, empty file exclusively in folder (which ends in a
// separator), named by the first three characters of prefix, a hexadecimal
// number and ".TMP", and puts its path into result. False, with result
// unchanged, when no file could be created.
bool CreateTempFile(const std::string& folder, const char* prefix, std::string& result);

// The folder where programs keep their user's settings, ending in the path
// separator: $XDG_CONFIG_HOME, else $HOME/.config (Posix); %APPDATA%
// (Windows). Empty when unknown.
std::string SettingsFolder();

// True when the path names an existing file (or anything else).
bool Exists(const char* path);
// True when the path names an existing file this process may write and
// that is not write-protected (see File::IsWriteProtected).
bool IsWritable(const char* path);
// True when the path names an existing regular file (links followed): not a
// folder, a device or a pipe.
bool IsRegularFile(const char* path);
// The file a path names once symbolic links are followed, so that replacing
// it keeps the link; the path itself when it is no link.
std::string ResolveLinks(const char* path);
// The file system a folder is on: its identity (as FileId's volume) and the
// bytes this user may still write there. None when either cannot be told.
struct FreeSpace {
  std::uint64_t volume = 0;
  std::int64_t bytes = 0;
};
std::optional<FreeSpace> FreeSpaceIn(const char* folder);
// True when both paths name the same existing file (hard links included).
bool SameFile(const char* a, const char* b);
// A new folder only this user may enter, in the temporary folder, its name
// starting with prefix; its path (without a separator at the end), or empty
// when none could be made.
std::string MakeTempFolder(const char* prefix);
// Deletes an empty folder; false when it could not be deleted.
bool RemoveFolder(const char* path);
// Deletes a folder and everything in it; links in it are removed, never
// followed. False when anything stayed.
bool RemoveTree(const char* path);
// Deletes a file; false when it could not be deleted.
bool RemoveFile(const char* path);
// Puts from in to's place in one atomic step, replacing to; when durable,
// the folder entry is made durable as well (which waits for the disk). to
// must not be a symbolic link (see ResolveLinks). Nothing of to is kept:
// what a replacement keeps is given to the new file while it is open
// (File::TakeAttributes). False, with both files as they were, on failure.
bool ReplaceFile(const char* from, const char* to, bool durable = true);

}  // namespace hoardex::platform

#endif
