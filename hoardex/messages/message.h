// A message as a value: its level, a stable code a program can act on, the
// member and the path it is about, and the text a console prints.
#ifndef HOARDEX_MESSAGES_MESSAGE_H
#define HOARDEX_MESSAGES_MESSAGE_H

#include <cstdint>
#include <string>

namespace hoardex {

enum : std::int32_t {
  MSG_UNKNOWN = 0,
  MSG_INFO = 1,
  MSG_WARNING = 2,
  MSG_ERROR = 4,
  MSG_CRITICAL = 8,
  MSG_DEBUG = 16,
  MSG_LOG = 32,
};

// What a message says, one code per text of texts.h. The values never
// change: a code that is no longer posted keeps its number, a new one takes
// the next.
enum class MessageCode : std::int32_t {
  None = 0,  // a message posted as plain text
  // Opening and closing an archive.
  NoName = 1,
  CantOpenForReading = 2,
  InvalidBigFile = 3,
  InvalidHeader = 4,
  InvalidRecord = 5,
  NameTooLong = 6,
  CantReopen = 7,
  NoMemoryForDirectory = 8,
  NoMemoryToOpen = 9,
  WaitingForOtherRun = 10,
  ReadError = 11,
  WriteError = 12,
  AlreadyExists = 13,
  CantCreate = 14,
  // Lookups and guards.
  GetEntryNoName = 15,
  OperationNoName = 16,
  NotInArchive = 17,
  NotOpen = 18,
  NoneOpen = 19,
  IllegalIndex = 20,
  // Export.
  CantOpenForWriting = 21,
  EmptyMember = 22,
  UnpackingMember = 23,
  CantUnpack = 24,
  NoMemoryToExport = 25,
  ExportOntoArchive = 26,
  // Import and the directory rewrite.
  ReadOnly = 27,
  TooLargeToPack = 28,
  Packing = 29,
  CantPack = 30,
  CantImport = 31,
  NameTooLongToStore = 32,
  TooLargeForBig = 33,
  CantGrow = 34,
  NoMemoryToImport = 35,
  CantRestore = 36,
  CantClearFreeSpace = 37,
  RewriteFailed = 38,
  NoMemoryToMove = 39,
  NoMemoryForRewrite = 40,
  // Adding a folder.
  CantReadFolder = 41,
  SkippedBackslash = 42,
  SkippedLink = 43,
  SkippedArchive = 44,
  SkippedSpecial = 45,
  NoMemoryToAdd = 46,
  // Deleting and renaming members.
  NameTaken = 47,
  NoMemoryToChange = 48,
  // Rebuild.
  NoWorkingName = 49,
  CantCreateWorking = 50,
  NoMemoryToRebuild = 51,
  HeaderWentWrong = 52,
  CantDeleteWorking = 53,
  RebuiltCopyKept = 54,
  CantRenameWorking = 55,
  CantReopenForWorking = 56,
  // Packed archives.
  CantCreateTemporary = 57,
  UnpackingArchive = 58,
  ArchiveTooLargeToPack = 59,
  PackingArchive = 60,
  CantPackArchive = 61,
  CantWritePacked = 62,
  PackedArchive = 63,
  NoMemoryToPackBack = 64,
  PackedLeftAlone = 65,
  // Extract.
  RefusedName = 66,
  SameNameSkipped = 67,
  NotAFolder = 68,
  CantCreateFolder = 69,
  NoMemberMatches = 70,
  UnreadableMember = 71,
  NoMemoryToExtract = 72,
  // Test.
  UnpackingInMemory = 73,
  HeaderSizeDiffers = 74,
  DamagedMember = 75,
  BlocksOverlap = 76,
  BlockOverDirectory = 77,
  UnreachableByName = 78,
  WouldRefuse = 79,
  Reclaimable = 80,
  NoMemoryToTest = 81,
  // Batches and the console.
  NoMemoryToRun = 82,
  ExportOntoList = 83,
  // The same texts as CantUnpack and NoMemoryToImport, about the other thing.
  CantUnpackArchive = 84,
  NoMemoryToImportMember = 85,
  // Work stopped because the caller asked it to.
  Cancelled = 86,
  CancelledPartway = 87,
  // Later texts.
  RemovedNew = 88,
  NameOutsideCodePage = 89,
  PrefixHasQuote = 90,
  ListIsUtf16 = 91,
  // Hints and reasons, and names a slash or a backslash apart.
  NotBig = 92,
  SystemSaid = 93,
  SlashTwin = 94,
  BackslashPathRead = 95,
  SamePathSkipped = 96,
  SamePath = 97,
  PackerUnknown = 98,
  NotAMember = 99,
  NoMemoryToCompare = 100,
  NoMemoryToUpdate = 101,
  BlocksOverlapPartly = 102,
  ExtractOntoArchive = 103,
  NotEnoughSpace = 104,
  PackedArchiveNoSpace = 105,
  StoredPacked = 106,
  CantStorePacked = 107,
  ListFieldTooLong = 108,
  // An archive a window keeps open, changed by another run meanwhile.
  ChangedOnDisk = 109,
  // Changes in place and their journal.
  RolledBack = 110,
  JournalNeedsWriting = 111,
  JournalUntrusted = 112,
  JournalInTheWay = 113,
  CantRollBack = 114,
  JournalStays = 115,
  // A member whose name the system's code page cannot spell as a file name.
  MemberOutsideCodePage = 116,
  ListFieldUnspellable = 117,
};

// One message while it is delivered. The texts are valid during the
// delivery only (KeptMessage keeps them); member and path are "" when the
// message names none.
struct Message {
  std::int32_t level = MSG_UNKNOWN;
  MessageCode code = MessageCode::None;
  const char* text = "";    // exactly what the console prints after "<level>: "
  const char* member = "";  // the member's name inside the archive
  const char* path = "";    // the file or folder outside it
};

// A message kept after its delivery.
struct KeptMessage {
  std::int32_t level = MSG_UNKNOWN;
  MessageCode code = MessageCode::None;
  std::string text;
  std::string member;
  std::string path;

  KeptMessage() = default;
  explicit KeptMessage(const Message& message)
      : level(message.level), code(message.code), text(message.text), member(message.member), path(message.path) {}
};

// A text that messages are made of: a printf format and what its arguments
// are, one letter each: 'm' the member the message is about, 'p' the path,
// '-' anything else. The first 'm' and the first 'p' fill Message's fields.
struct Text {
  MessageCode code;
  const char* format;
  const char* roles;
};

}  // namespace hoardex

#endif
