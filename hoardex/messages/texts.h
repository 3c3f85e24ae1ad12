// Every text hoardex shows its user, in one place: the engine's messages
// (Texts, each with its code; posted with a level, printed as
// "<level>: <text>"), and the lines the console prints itself. Scripts read these
// lines, so they are a contract: the wording stays exactly as it is, the
// old misspellings ("a invalid", "enought", "sucessful", "when wrong",
// "uncompresseddata", "datas") included.
#ifndef HOARDEX_MESSAGES_TEXTS_H
#define HOARDEX_MESSAGES_TEXTS_H

#include "hoardex/messages/message.h"

namespace hoardex::text {

// --- Opening and closing an archive -------------------------------------
inline constexpr Text kNoName{MessageCode::NoName, "Nullpointer error or no name specified", ""};
// The single 'p' makes the argument Message::path as well, so a receiver can take the file from
// the field without parsing the text. A new Text needs a MessageCode of its own and an entry in
// kAllTexts, which is the list the tests walk.
inline constexpr Text kCantOpenForReading{MessageCode::CantOpenForReading, "Can't open %s for reading", "p"};  // path
// The path opens the sentence here; roles follow the order of the arguments and not their place in
// the wording.
inline constexpr Text kInvalidBigFile{MessageCode::InvalidBigFile, "%s is an invalid BIG file", "p"};  // path
inline constexpr Text kInvalidHeader{MessageCode::InvalidHeader, "%s has a invalid header", "p"};  // path
// %d takes an int. Post checks that its arguments are numbers or pointers but not that they match
// the format, so a wider integer has to be converted by the caller.
inline constexpr Text kInvalidRecord{MessageCode::InvalidRecord,
                                     "Entry %d has a invalid offset/length description in %s", "-p"};
// Takes the same arguments as kInvalidRecord, the entry's number and then the file, and differs
// from it in the code and the complaint.
inline constexpr Text kNameTooLong{MessageCode::NameTooLong,
                                   "Entry %d has a too long filename - can't process file %s", "-p"};
inline constexpr Text kCantReopen{MessageCode::CantReopen, "Can't reopen %s for reading", "p"};  // path
inline constexpr Text kNoMemoryForDirectory{MessageCode::NoMemoryForDirectory,
                                            "Not enough memory to read the directory of %s", "p"};
// Post formats into a buffer on the stack, so a text about missing memory asks for none while it
// is being filled.
inline constexpr Text kNoMemoryToOpen{MessageCode::NoMemoryToOpen, "Not enough memory to open %s", "p"};
inline constexpr Text kWaitingForOtherRun{MessageCode::WaitingForOtherRun,
                                          "%s is in use by another run of hoardex; waiting for it to finish", "p"};
// Names the file read from; kWriteError is its counterpart for the other direction, with the same
// single path.
inline constexpr Text kReadError{MessageCode::ReadError, "Error while reading from %s", "p"};  // path
inline constexpr Text kWriteError{MessageCode::WriteError, "Error while writing to %s", "p"};  // path

inline constexpr Text kAlreadyExists{MessageCode::AlreadyExists, "%s already exists", "p"};  // path
// Only the path gets a field. The reason has the role '-', so a program that wants it has to read
// it from the text.
inline constexpr Text kCantCreate{MessageCode::CantCreate, "Can't create %s: %s", "p-"};  // path, reason
// What is not a BIG archive at all, when it is a common kind of file.
inline constexpr Text kNotBig{MessageCode::NotBig, "%s is no BIG archive: %s", "p-"};  // path, what it is
// The lines from here to kLooksLike7z are endings for kNotBig's second %s. They start in lower
// case and carry no full stop, so that x.big and this one give "x.big is no BIG archive: it is
// empty".
inline constexpr char kIsEmpty[] = "it is empty";
inline constexpr char kLooksLikeWad[] = "it looks like a WAD file";
inline constexpr char kLooksLikeZip[] = "it looks like a zip archive";
inline constexpr char kLooksLikeTar[] = "it looks like a tar archive";
inline constexpr char kLooksLikeGzip[] = "it looks like a gzip file";
inline constexpr char kLooksLike7z[] = "it looks like a 7z archive";
// Why a file could not be opened or made, after the error that says so.
inline constexpr Text kSystemSaid{MessageCode::SystemSaid, "%s: %s", "p-"};  // path, reason
// The path is that of a file that is gone by the time a reader sees this, so it serves as a name
// and not as something to open.
inline constexpr Text kRemovedNew{MessageCode::RemovedNew, "Removed %s again: nothing was added to it", "p"};

// --- Lookups and guards ---------------------------------------------------
inline constexpr Text kGetEntryNoName{MessageCode::GetEntryNoName, "Invalid name for GetEntry specified", ""};
// The operation is a bare verb that has to fit after "Can't": "export" gives "Can't export -
// invalid name specified". There is no name to report, so member and path stay "".
inline constexpr Text kOperationNoName{MessageCode::OperationNoName,
                                       "Can't %s - invalid name specified", "-"};  // operation
// The verb goes before the word "file": "export", "a.txt" and "game.big" give "Can't export file,
// a.txt is not in game.big". The member and the archive arrive as fields too.
inline constexpr Text kNotInArchive{MessageCode::NotInArchive,
                                    "Can't %s file, %s is not in %s", "-mp"};  // operation, name, archive
// Without arguments the roles are empty as well, and the message leaves both member and path as
// "".
inline constexpr Text kNotOpen{MessageCode::NotOpen, "Bigfile not open", ""};
inline constexpr Text kNoneOpen{MessageCode::NoneOpen, "No bigfile is open", ""};
// Both numbers are of type int, the index first and the count of entries second: 7 and 5 give "7
// is an illegal index. File has 5 entries".
inline constexpr Text kIllegalIndex{MessageCode::IllegalIndex, "%i is an illegal index. File has %i entries", "--"};

// --- Export ---------------------------------------------------------------
inline constexpr Text kCantOpenForWriting{MessageCode::CantOpenForWriting, "Can't open %s for writing", "p"};  // path
// The role is 'm' and not 'p': the name is one inside the archive, and the message says nothing of
// where it was to be written.
inline constexpr Text kEmptyMember{MessageCode::EmptyMember, "%s is an empty file", "m"};  // name
inline constexpr Text kUnpackingMember{MessageCode::UnpackingMember,
                                       "%s was compressed and will be written uncompressed", "m"};
// kCantUnpackArchive prints the very same words. The codes and the roles tell them apart: here the
// argument is a member, there it is a file on disk.
inline constexpr Text kCantUnpack{MessageCode::CantUnpack, "Error while decompressing %s", "m"};
// A packed archive that does not unpack.
inline constexpr Text kCantUnpackArchive{MessageCode::CantUnpackArchive, "Error while decompressing %s", "p"};
inline constexpr Text kNoMemoryToExport{MessageCode::NoMemoryToExport, "Not enough memory to export %s", "m"};  // name
// Both fields are filled: the member that was to be exported and the destination, which is here
// the archive itself.
inline constexpr Text kExportOntoArchive{MessageCode::ExportOntoArchive,
                                         "Can't export %s to %s, the file is the open archive", "mp"};

// --- Import and the directory rewrite -------------------------------------
inline constexpr Text kReadOnly{MessageCode::ReadOnly, "%s is readonly and can't be modified", "p"};  // archive
// The size limit is written into the wording and not passed in, so a change of the real limit has
// to be made here as well. The file is the source outside the archive, hence 'p'.
inline constexpr Text kTooLargeToPack{MessageCode::TooLargeToPack,
                                      "Can't compress files which are greater than 15 MB (%s)", "p"};
// A progress note about the source file; kPackingArchive is the one for a whole archive and names
// no file.
inline constexpr Text kPacking{MessageCode::Packing, "Compressing %s", "p"};  // source
inline constexpr Text kCantPack{MessageCode::CantPack, "Error while compressing %s", "p"};  // source
// A file whose first bytes would be read as a packed block's header.
inline constexpr Text kStoredPacked{MessageCode::StoredPacked,
                                    "%s begins as compressed data does and will be stored compressed", "p"};
// The two literals are joined by the compiler, and the blank at the end of the first is what
// separates "compressed" from the bracket. The limit is spelled out here too, as in
// kTooLargeToPack.
inline constexpr Text kCantStorePacked{
    MessageCode::CantStorePacked,
    "%s begins as compressed data does, which a BIG file holds only compressed, and is too large to be compressed "
    "(15 MB or more)",
    "p"};  // source
// The source comes before the member, so the roles are "pm", the reverse of the export texts.
// Swapped arguments would compile, since both are strings, and would fill the wrong fields.
inline constexpr Text kCantImport{MessageCode::CantImport, "Error while importing %s to %s", "pm"};  // source, name
// The 259 is part of the text and is not taken from a constant. kListFieldTooLong gives the same
// number, so the two have to change together.
inline constexpr Text kNameTooLongToStore{MessageCode::NameTooLongToStore,
                                          "%s is too long a name for a BIG file (at most 259 characters)", "m"};
// Speaks of one source file that is too large; kCantGrow is about the archive as a whole.
inline constexpr Text kTooLargeForBig{MessageCode::TooLargeForBig,
                                      "%s is too large to be stored in a BIG file", "p"};  // source
inline constexpr Text kCantGrow{MessageCode::CantGrow, "%s can't grow beyond 2 GB", "p"};  // archive
// For the case in which the source file is what the message names. kNoMemoryToImportMember has the
// same words for a member's name.
inline constexpr Text kNoMemoryToImport{MessageCode::NoMemoryToImport,
                                        "Not enough memory to import %s", "p"};  // source
// A new member whose name is an existing one's but for '/' against '\'.
inline constexpr Text kSlashTwin{MessageCode::SlashTwin,
                                 "%s is a new member; %s has the same name with '\\' where it has '/' or the other "
                                 "way round",
                                 "m-"};  // new, existing
// Shares its wording with kNoMemoryToImport, so a program has to tell them apart by the code or by
// which of the two fields is filled.
inline constexpr Text kNoMemoryToImportMember{MessageCode::NoMemoryToImportMember, "Not enough memory to import %s",
                                              "m"};  // name
// Reports a second failure: a write went wrong and putting the archive back did not work either.
inline constexpr Text kCantRestore{MessageCode::CantRestore, "Can't restore %s after a failed write", "p"};  // archive
inline constexpr Text kCantClearFreeSpace{MessageCode::CantClearFreeSpace,
                                          "Error while clearing free space in %s", "p"};  // archive
// Names the archive and not the entry being written, so the message has no member.
inline constexpr Text kRewriteFailed{MessageCode::RewriteFailed,
                                     "Fatal error while updating the fileheader of %s", "p"};  // archive
// Both the member and the archive are carried as fields, because this failure belongs to the
// moving of one member's data.
inline constexpr Text kNoMemoryToMove{MessageCode::NoMemoryToMove,
                                      "Not enough memory to move %s in %s", "mp"};  // name, archive
inline constexpr Text kNoMemoryForRewrite{MessageCode::NoMemoryForRewrite,
                                          "Not enough memory to rewrite the directory of %s", "p"};

// --- Adding a folder -------------------------------------------------------
inline constexpr Text kCantReadFolder{MessageCode::CantReadFolder, "Can't read folder %s: %s", "p-"};  // folder, reason
// About a file outside the archive, so its name travels as the path. kMemberOutsideCodePage is the
// opposite direction, a member that cannot be written out, and carries a member.
inline constexpr Text kNameOutsideCodePage{
    MessageCode::NameOutsideCodePage,
    "Can't add %s: its name holds characters that the system's code page cannot hold", "p"};
inline constexpr Text kMemberOutsideCodePage{
    MessageCode::MemberOutsideCodePage,
    "Can't write %s: the system's code page has no character for some of its bytes", "m"};
// The doubled backslash is an escape, so the reader sees '\' once.
inline constexpr Text kSkippedBackslash{MessageCode::SkippedBackslash,
                                        "Skipped %s: a name holding '\\' cannot be stored", "p"};  // path
inline constexpr Text kSkippedLink{MessageCode::SkippedLink,
                                   "Skipped %s: symbolic links are not followed", "p"};  // path
// The path is the archive as it was met inside the folder being added.
inline constexpr Text kSkippedArchive{MessageCode::SkippedArchive,
                                      "Skipped %s: it is the archive being added to", "p"};  // path
inline constexpr Text kSkippedSpecial{MessageCode::SkippedSpecial, "Skipped %s: not a regular file", "p"};  // path
inline constexpr Text kPrefixHasQuote{
    MessageCode::PrefixHasQuote,
    "The prefix %s holds a '\"', which no member name may hold (in cmd, \"data\\\" ends in a quote, not a "
    "backslash): write data\\ without quotes, or \"data\\\\\"",
    "-"};  // prefix
inline constexpr Text kNoMemoryToAdd{MessageCode::NoMemoryToAdd, "Not enough memory to add %s", "p"};  // folder

// --- Updating from a folder, and comparing -------------------------------------
inline constexpr Text kPackerUnknown{MessageCode::PackerUnknown,
                                     "%s was packed by another packer; it is packed as /c packs", "m"};
// Archive and folder are both paths, but Message has room for one. The archive gets the field and
// the folder is left to the text.
inline constexpr Text kNoMemoryToUpdate{MessageCode::NoMemoryToUpdate, "Not enough memory to update %s from %s",
                                        "p-"};  // archive, folder
// The name counts as the member although the archive has none of that name: the field tells what
// was asked for.
inline constexpr Text kNotAMember{MessageCode::NotAMember, "%s is no member of %s", "mp"};  // name, archive
// The first of the two things compared is the one reported as the path.
inline constexpr Text kNoMemoryToCompare{MessageCode::NoMemoryToCompare, "Not enough memory to compare %s with %s",
                                         "p-"};

// --- Deleting and renaming members ---------------------------------------
inline constexpr Text kNameTaken{MessageCode::NameTaken,
                                 "Can't rename %s to %s, the name is taken in %s", "m-p"};  // old, new, archive
// Covers changes to the archive's members in general, so it names the archive and no single
// member.
inline constexpr Text kNoMemoryToChange{MessageCode::NoMemoryToChange,
                                        "Not enough memory to change %s", "p"};  // archive

// --- Changes in place and their journal ----------------------------------------
inline constexpr Text kRolledBack{MessageCode::RolledBack,
                                  "%s was left half changed by a run that stopped; it is put back as it was", "p"};
// Both arguments have the role 'p', but the first one wins: Message::path is the archive, and the
// journal's name stands in the text alone. The same holds for the next three texts.
inline constexpr Text kJournalNeedsWriting{
    MessageCode::JournalNeedsWriting,
    "%s was left half changed by a run that stopped; a run that may write it puts it back from %s", "pp"};
// The archive is the path even though the trouble lies with its journal.
inline constexpr Text kJournalUntrusted{MessageCode::JournalUntrusted,
                                        "Can't open %s: its journal %s was written by another user", "pp"};
inline constexpr Text kJournalInTheWay{MessageCode::JournalInTheWay,
                                       "Can't change %s: %s is in the way of its journal", "pp"};
// The file named second has to stay where it is, since the next opening reads the archive's former
// state from it.
inline constexpr Text kCantRollBack{MessageCode::CantRollBack,
                                    "%s is half changed: its next opening puts it back from %s", "pp"};
// The order is turned round here: the file that could not be removed comes first and so becomes
// Message::path, and the archive stands in the text alone.
inline constexpr Text kJournalStays{MessageCode::JournalStays,
                                    "Can't remove %s: the next opening of %s undoes the change", "pp"};

// --- Rebuild ----------------------------------------------------------------
inline constexpr Text kNoWorkingName{MessageCode::NoWorkingName, "Error while creating a temporary filename", ""};
// The path is the working file and not the archive being rebuilt, which this text does not
// mention.
inline constexpr Text kCantCreateWorking{MessageCode::CantCreateWorking,
                                         "Error while opening temporary file %s", "p"};  // working
inline constexpr Text kNoMemoryToRebuild{MessageCode::NoMemoryToRebuild,
                                         "Not enough memory to rebuild %s", "p"};  // archive
// Takes no arguments, so a receiver learns neither the archive nor the working file from it.
inline constexpr Text kHeaderWentWrong{MessageCode::HeaderWentWrong,
                                       "Something when wrong while writing new header", ""};
inline constexpr Text kCantDeleteWorking{MessageCode::CantDeleteWorking, "Can't delete working file %s", "p"};
// The archive is mentioned first but marked '-', so that Message::path leads to the file holding
// the rebuilt data.
inline constexpr Text kRebuiltCopyKept{MessageCode::RebuiltCopyKept,
                                       "The rebuilt copy of %s is in %s", "-p"};  // archive, working
// Here the working file is both the first argument and the path; the archive's name it should have
// taken is in the text alone.
inline constexpr Text kCantRenameWorking{MessageCode::CantRenameWorking,
                                         "Can't rename temporary file %s to %s", "p-"};  // working, archive
inline constexpr Text kCantReopenForWorking{MessageCode::CantReopenForWorking,
                                            "Can't reopen %s for working", "p"};  // archive

// --- Packed archives --------------------------------------------------------
inline constexpr Text kCantCreateTemporary{MessageCode::CantCreateTemporary, "Could not create temporary file %s", "p"};
// The packed file is the path and the place it is unpacked to is text, so a program that needs the
// working file cannot take it from the field.
inline constexpr Text kUnpackingArchive{MessageCode::UnpackingArchive,
                                        "%s is packed and will be unpacked to %s", "p-"};  // packed, working
// Its one argument is the file in which the unpacked data stays, not the packed archive. The
// wording starts like kTooLargeToPack, so a program should go by the code.
inline constexpr Text kArchiveTooLargeToPack{MessageCode::ArchiveTooLargeToPack,
    "Can't compress files which are greater than 15 MB. Leaving uncompresseddata in file %s", "p"};
inline constexpr Text kPackingArchive{MessageCode::PackingArchive, "Compressing...", ""};
// The path is again the file that keeps the uncompressed data, which is where the user has to
// look.
inline constexpr Text kCantPackArchive{MessageCode::CantPackArchive,
                                       "Error while compressing file. Uncompressed file will remain in %s", "p"};
// packed, working
inline constexpr Text kCantWritePacked{MessageCode::CantWritePacked,
    "Can't open file %s for writing. Uncompressed datas will still remain in %s", "p-"};
// The working file comes first with '-', the packed result second with 'p', so Message::path is
// the finished archive.
inline constexpr Text kPackedArchive{MessageCode::PackedArchive, "Compressed file %s to %s", "-p"};  // working, packed
// Unlike kCantPackArchive, the path is the packed archive; the file in which the data remains is
// named second and left to the text.
inline constexpr Text kNoMemoryToPackBack{MessageCode::NoMemoryToPackBack,
                                          "Not enough memory to pack %s back. Uncompressed data remains in %s", "p-"};
// Takes its arguments in the order of kCantWritePacked, the packed file and then the working one.
// Swapping them would point the user to the wrong file for the changed data.
inline constexpr Text kPackedArchiveNoSpace{
    MessageCode::PackedArchiveNoSpace,
    "Can't write %s, the disk is full or failing. The changed archive remains uncompressed in %s",
    "p-"};  // packed, working
// The first file is unchanged and the second holds the newer contents, so the order of the
// arguments matters to whoever wants to recover them.
inline constexpr Text kPackedLeftAlone{MessageCode::PackedLeftAlone,
                                       "%s was left as it was. Uncompressed datas will still remain in %s", "p-"};

// --- Extract ------------------------------------------------------------------
inline constexpr Text kRefusedName{MessageCode::RefusedName, "Can't extract %s: %s", "m-"};  // name, reason
// This and the reasons down to kNameEndsInDotOrBlank are plain endings without a code, worded to
// follow a colon: kRefusedName with "..\a.txt" and kNameHasParentPart gives "Can't extract
// ..\a.txt: the name has a '..' part".
inline constexpr char kNameIsAbsolute[] = "the name is absolute";
inline constexpr char kNameHasDrive[] = "the name begins with a drive";
inline constexpr char kNameHasParentPart[] = "the name has a '..' part";
// One dot as a whole part is a case apart from the two dots above, and apart from a part that
// merely ends in a dot.
inline constexpr char kNameHasDotPart[] = "the name has a '.' part";
inline constexpr char kNameHasEmptyPart[] = "the name has an empty part";
inline constexpr char kNameHasForbiddenCharacter[] = "the name has a character the file system forbids";
inline constexpr char kNameIsDevice[] = "the name has a part that is a device name";
inline constexpr char kNameEndsInDotOrBlank[] = "the name has a part ending in a dot or a blank";
// The member field holds the later name, the one passed over; the earlier name it collides with is
// in the text alone.
inline constexpr Text kSameNameSkipped{MessageCode::SameNameSkipped,
                                       "Skipped %s, the same name as %s without regard to case", "m-"};  // later, first
// The member is what was to be extracted, the path is the place on disk that stands in its way.
inline constexpr Text kNotAFolder{MessageCode::NotAFolder,
                                  "Can't extract %s, %s is a link or not a folder", "mp"};  // name, path
inline constexpr Text kCantCreateFolder{MessageCode::CantCreateFolder, "Can't create folder %s: %s",
                                         "p-"};  // path, reason
// The collision comes from the separator and not from letter case, as in kSameNameSkipped. With
// '/' read as '\', a/b and a\b are one file.
inline constexpr Text kSamePathSkipped{MessageCode::SamePathSkipped,
                                       "Skipped %s, the same file as %s once '/' is read as '\\'", "m-"};
// The pattern is not a member's name, so it is marked '-' and Message::member stays "".
inline constexpr Text kNoMemberMatches{MessageCode::NoMemberMatches,
                                       "No member of %s matches %s", "p-"};  // archive, pattern
// Carries the member and the archive it was read from, so a receiver can report both without
// parsing.
inline constexpr Text kUnreadableMember{MessageCode::UnreadableMember, "Can't read %s from %s", "mp"};  // name, archive
// Differs from kExportOntoArchive in the verb and in the code, so a program can tell which command
// was stopped.
inline constexpr Text kExtractOntoArchive{MessageCode::ExtractOntoArchive,
                                          "Can't extract %s to %s, the file is the open archive", "mp"};
// What an extraction or an export batch would write does not fit.
inline constexpr Text kNotEnoughSpace{MessageCode::NotEnoughSpace,
                                      "Not enough free space in %s: the members take %lld bytes, %lld are free",
                                      "p--"};  // folder, needed, free
inline constexpr Text kNoMemoryToExtract{MessageCode::NoMemoryToExtract,
                                         "Not enough memory to extract %s", "p"};  // name

// --- Test -----------------------------------------------------------------------
inline constexpr Text kUnpackingInMemory{MessageCode::UnpackingInMemory,
                                         "%s is packed and will be unpacked in memory", "p"};  // packed
// Sizes are long long on both sides, the header's figure first and the file's real size second.
// The path precedes them and becomes Message::path.
inline constexpr Text kHeaderSizeDiffers{MessageCode::HeaderSizeDiffers,
                                         "The header of %s gives %lld bytes, the file has %lld", "p--"};
// The size is an int here and not a long long as in kHeaderSizeDiffers, so the argument has to be
// passed as such.
inline constexpr Text kDamagedMember{MessageCode::DamagedMember,
                                     "%s is damaged: its packed data does not unpack to %d bytes", "m-"};
// Two members are involved but one field exists: the first name is Message::member.
// kBlocksOverlapPartly follows the same rule.
inline constexpr Text kBlocksOverlap{MessageCode::BlocksOverlap, "The data of %s overlaps that of %s", "m-"};
inline constexpr Text kBlocksOverlapPartly{MessageCode::BlocksOverlapPartly,
                                           "The data of %s overlaps part of that of %s", "m-"};
// What is overlapped belongs to the archive itself and has no name, so one argument is enough.
inline constexpr Text kBlockOverDirectory{MessageCode::BlockOverDirectory,
                                          "The data of %s overlaps the header or the directory", "m"};
// The member is the one hidden, the second name is the one a lookup meets first.
inline constexpr Text kUnreachableByName{MessageCode::UnreachableByName,
                                         "%s can't be reached by name, %s comes first with the same name", "m-"};
// The counterpart of kRefusedName for a test run: the same pair of name and reason, but it tells
// what an extraction would do.
inline constexpr Text kWouldRefuse{MessageCode::WouldRefuse, "%s can't be extracted: %s", "m-"};  // name, reason
// As in kSamePathSkipped, the first name is the member reported, but nothing has been skipped yet,
// hence "would be".
inline constexpr Text kSamePath{MessageCode::SamePath,
                                "%s would be extracted to the same file as %s, '/' read as '\\'", "m-"};
// The argument is a long long count of bytes. It has the role '-', so the message comes with
// neither a member nor a path.
inline constexpr Text kReclaimable{MessageCode::Reclaimable, "%lld bytes would be reclaimed by /r", "-"};
inline constexpr Text kNoMemoryToTest{MessageCode::NoMemoryToTest, "Not enough memory to test %s", "p"};  // archive

// --- Work stopped because the caller asked it to ----------------------------
inline constexpr Text kCancelled{MessageCode::Cancelled, "Cancelled; %s is as it was", "p"};  // archive or file
// The count of members done comes before the total: 3 and 10 give "Cancelled after 3 of 10
// members". Both are long long.
inline constexpr Text kCancelledPartway{MessageCode::CancelledPartway,
                                        "Cancelled after %lld of %lld members; those done stay done in %s", "--p"};

// An archive kept open for a window was changed or replaced by another run
// while the window let go of it: what was read of it no longer holds.
inline constexpr Text kChangedOnDisk{MessageCode::ChangedOnDisk, "%s was changed by another program; reading it again",
                                     "p"};  // archive

// --- What the driver prints ---------------------------------------------------
inline constexpr char kBanner[] = "Hoardex version %.2f - Coffer class version: %.2f\n";  // tool, engine
// One long literal made of joined lines. It holds no percent sign, so it prints the same as a
// format or as plain text. Curly braces mark what may be left out and a bar separates choices, so
// a new option has to be added to its command's line here.
inline constexpr char kUsage[] =
    "-----------------\n"
    "Usage:\n"
    "Listing   : hoardex /l [bigfile]\n"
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
// A wrong command line, said on standard error before the usage.
inline constexpr char kNoSuchCommand[] = "error: %s is no command\n";
// The word that was typed comes first, the suggested command second.
inline constexpr char kDidYouMean[] = "error: %s is no command; did you mean %s?\n";  // word, command
// The first and the third argument are the same word: "game.big", "/l" and "game.big" give
// "game.big is no command; the command word comes first: hoardex /l game.big".
inline constexpr char kCommandFirst[] =
    "error: %s is no command; the command word comes first: hoardex %s %s\n";  // word, command, word
// The second argument is a noun or phrase that has to read well after "is missing".
inline constexpr char kMissingArguments[] = "error: %s is missing %s\n";  // command, what
// Only when a person is there to press it (standard input is a terminal).
inline constexpr char kPressEnter[] = "Press Enter to exit";
// Arguments the six first commands ignore (a warning), and those the newer
// ones refuse (exit 1).
inline constexpr char kIgnoredArgument[] = "warning: %s is ignored; the command takes no more: %s\n";  // word, usage
// A warning and not an error: the word is still used, as what the second argument says.
inline constexpr char kTakenAsOperand[] = "warning: %s looks like an option, but is taken as %s\n";  // word, what
// The %s is the word that was given, and the rest tells the consequence, which is that the file
// goes in without packing.
inline constexpr char kNoPackingFlag[] =
    "warning: %s is no packing flag (/c or /c9): the file is stored as it is\n";
// Three arguments, the last set in brackets. With "/c8", "/a" and kHintPacking the line reads
// "error: /c8 is no option of /a (packing is /c or /c9)".
inline constexpr char kNoSuchOption[] = "error: %s is no option of %s (%s)\n";  // word, command, hint
inline constexpr char kHintPacking[] = "packing is /c or /c9";
inline constexpr char kHintDryRun[] = "a dry run is /dry";
// The third hint for kNoSuchOption's brackets covers a word meant as a name or path: putting --
// before it keeps it from being read as an option.
inline constexpr char kHintDashes[] = "a name or path that begins with - or / goes after --";
// The usage follows the colon, so the user sees at once what the command takes.
inline constexpr char kOneTooMany[] = "error: %s is one argument too many: %s\n";  // word, usage
inline constexpr char kNoMemberName[] =
    "error: %s can be no name inside an archive: the system's code page cannot hold some of its characters\n";
// Has no %s, since text that is not well formed could not be shown faithfully.
inline constexpr char kArgumentNotUnicode[] = "error: an argument is no well-formed Unicode text\n";
// The same word is spelled out in kUsage and kHintDryRun, so all three have to agree.
inline constexpr char kDryRunWord[] = "/dry";
// The destination of /e that means standard output.
inline constexpr char kStandardOutput[] = "-";
// A Text among plain lines: it has a code and goes through Post, where the others here are bare
// formats. The command word is neither member nor path, so both fields stay "".
inline constexpr Text kNoMemoryToRun{MessageCode::NoMemoryToRun,
                                     "Not enough memory to carry out %s", "-"};  // command word
// The name is padded to 51 columns, and a longer one is not cut but pushes the rest to the right.
// The offset is printed as at least eight upper-case hex digits, so 4096 becomes 00001000. An
// empty flag still leaves the blank before the line feed.
inline constexpr char kListingLine[] = "%-51s - %.8X - %10i %s\n";  // name, offset, size, flag
inline constexpr char kPackedFlag[] = "(c)";
inline constexpr char kDeleted[] = "Successfully deleted %s\n";                               // name
// Counts in the summaries are long long, so a caller with a size_t or an int has to convert.
inline constexpr char kDeleteSummary[] = "Deleted %lld members\n";
inline constexpr char kRenamed[] = "Successfully renamed %s to %s\n";                        // old, new
// The internal name goes first here as well as in kExported, whichever way the data moved. The
// outside file is the second argument.
inline constexpr char kImported[] = "Successfully imported %s to %s\n";  // internal name, source
inline constexpr char kExported[] = "Successfully exported %s to %s\n";  // internal name, destination
// The order is done, failed, skipped; with three numbers of one type a mix-up would go unnoticed
// by the compiler.
inline constexpr char kExtractSummary[] = "Extracted %lld members (%lld failed, %lld skipped)\n";
inline constexpr char kTestSummary[] = "Tested %lld members: %lld findings, %lld damaged\n";
// /u: a line per file that goes in (or would) or fails, and the summary.
inline constexpr char kUpdatedAdded[] = "Added %s from %s%s\n";      // name, file, packing
// The third %s follows the file name without a blank, because the packing endings bring their own
// comma: with kPackedGreedy the line ends in ", packed (/c)", with an empty string right after the
// file.
inline constexpr char kUpdatedReplaced[] = "Updated %s from %s%s\n";  // name, file, packing
// Takes the same three arguments as kUpdatedAdded, so a dry run can differ from a real one in the
// format alone.
inline constexpr char kWouldAdd[] = "Would add %s from %s%s\n";
inline constexpr char kWouldReplace[] = "Would update %s from %s%s\n";
inline constexpr char kPackedGreedy[] = ", packed (/c)";
// Names the flag as the user types it, in step with the {/c|/c9} of kUsage.
inline constexpr char kPackedStrong[] = ", packed (/c9)";
inline constexpr char kUpdateSummary[] = "Updated %lld members, added %lld (%lld unchanged, %lld failed)\n";
// Keeps the order of kUpdateSummary: updated, added, unchanged, failed.
inline constexpr char kDryRunSummary[] = "Would update %lld members, add %lld (%lld unchanged, %lld failed)\n";
// /cmp: a line per difference and the summary.
inline constexpr char kOnlyIn[] = "Only in %s: %s\n";  // archive or folder, name
inline constexpr char kDiffers[] = "Differs: %s\n";    // name
// Takes two names and then four counts: the same, differing, only in the first, only in the
// second.
inline constexpr char kCompareSummary[] = "Compared %s with %s: %lld the same, %lld differ, %lld only in the first, "
                                          "%lld only in the second\n";
// /lv: a table for people.
inline constexpr char kLongHeader[] =
    "      Size     Stored  Ratio  Name\n"
    "---------- ---------- ------  ----\n";
// The widths 10, 10 and 6 match the dashes of kLongHeader, the 6 being five for the number and one
// for the percent sign. The third value is the share saved: 1000 bytes stored as 250 give "
// 75.0%".
inline constexpr char kLongLine[] = "%10lld %10lld %5.1f%%  %s\n";  // size, stored, saved percent, name
// Repeats the second line of kLongHeader, so a change of column widths has to be made in both and
// in the two row formats.
inline constexpr char kLongRule[] = "---------- ---------- ------  ----\n";
// The columns are those of kLongLine, but the last one is a count of members in place of a name.
inline constexpr char kLongTotal[] = "%10lld %10lld %5.1f%%  %lld members\n";
// /lt: one line per member for programs, fields separated by tabs: the name
// (control characters and '%' as %XX), the unpacked size, the stored size,
// 1 when packed else 0, the offset.
inline constexpr char kTableLine[] = "%s\t%lld\t%lld\t%d\t%lld\n";

// --- What the list-file batches print -------------------------------------------
inline constexpr char kCantOpenList[] = "Error opening listfile %s";  // no line feed: the next line follows on
// Gives the line's number as a long long but not the list file's name.
inline constexpr char kTooFewFields[] = "Error in line %lld: Not enought arguments\n";
// Has a code and a level of its own, unlike kCantOpenList, and carries the list file as the path.
inline constexpr Text kListIsUtf16{MessageCode::ListIsUtf16,
                                   "Can't read listfile %s: it is saved as UTF-16 (Unicode); save it as ANSI or UTF-8",
                                   "p"};  // list file
// A list file written on Windows, read where a backslash separates nothing.
inline constexpr Text kBackslashPathRead{MessageCode::BackslashPathRead,
                                         "%s does not exist; took it as %s, its backslashes read as slashes",
                                         "p-"};  // as given, as taken
// The third text of this kind, beside the two about the open archive: here the destination is the
// list being read, and writing to it would destroy the lines still to come.
inline constexpr Text kExportOntoList{MessageCode::ExportOntoList,
                                      "Can't export %s to %s, the file is the open list file", "mp"};
// The line number is a long long. The limit of 259 is fixed in the wording, as in
// kNameTooLongToStore.
inline constexpr Text kListFieldTooLong{MessageCode::ListFieldTooLong,
                                        "Line %lld of %s has a field of more than 259 characters and is not run",
                                        "-p"};  // line number, list file
// The field that could not be spelled comes last, after the line number and the list file.
inline constexpr Text kListFieldUnspellable{
    MessageCode::ListFieldUnspellable,
    "Line %lld of %s is not run: the system's code page cannot spell %s", "-p-"};  // line, list file, field
// The total comes first, then the successes, then the failures: 5, 4 and 1 give "Processed 5 files
// (4 sucessful, 1 failed)".
inline constexpr char kBatchSummary[] = "Processed %lld files (%lld sucessful, %lld failed)\n";

// Every text above, for whoever lists them.
inline constexpr const Text* kAllTexts[] = {
    &kNoName, &kCantOpenForReading, &kInvalidBigFile, &kInvalidHeader, &kInvalidRecord, &kNameTooLong, &kCantReopen,
    &kNoMemoryForDirectory, &kNoMemoryToOpen, &kWaitingForOtherRun, &kReadError, &kWriteError, &kAlreadyExists,
    &kCantCreate, &kRemovedNew, &kGetEntryNoName, &kOperationNoName, &kNotInArchive, &kNotOpen, &kNoneOpen, &kIllegalIndex,
    &kCantOpenForWriting, &kEmptyMember, &kUnpackingMember, &kCantUnpack, &kCantUnpackArchive, &kNoMemoryToExport,
    &kExportOntoArchive, &kReadOnly, &kTooLargeToPack, &kPacking, &kCantPack, &kCantImport, &kNameTooLongToStore,
    &kTooLargeForBig, &kCantGrow, &kNoMemoryToImport, &kNoMemoryToImportMember, &kCantRestore, &kCantClearFreeSpace,
    &kRewriteFailed, &kNoMemoryToMove, &kNoMemoryForRewrite, &kCantReadFolder, &kNameOutsideCodePage, &kMemberOutsideCodePage, &kSkippedBackslash, &kSkippedLink,
    &kSkippedArchive, &kSkippedSpecial, &kPrefixHasQuote, &kNoMemoryToAdd, &kNameTaken, &kNoMemoryToChange, &kNoWorkingName,
    &kCantCreateWorking, &kNoMemoryToRebuild, &kHeaderWentWrong, &kCantDeleteWorking, &kRebuiltCopyKept,
    &kCantRenameWorking, &kCantReopenForWorking, &kCantCreateTemporary, &kUnpackingArchive, &kArchiveTooLargeToPack,
    &kPackingArchive, &kCantPackArchive, &kCantWritePacked, &kPackedArchive, &kNoMemoryToPackBack, &kPackedLeftAlone,
    &kRefusedName, &kSameNameSkipped, &kNotAFolder, &kCantCreateFolder, &kNoMemberMatches, &kUnreadableMember,
    &kNoMemoryToExtract, &kUnpackingInMemory, &kHeaderSizeDiffers, &kDamagedMember, &kBlocksOverlap,
    &kBlockOverDirectory, &kUnreachableByName, &kWouldRefuse, &kReclaimable, &kNoMemoryToTest, &kCancelled,
    &kCancelledPartway, &kNoMemoryToRun, &kListIsUtf16, &kExportOntoList, &kNotBig, &kSystemSaid, &kSlashTwin,
    &kBackslashPathRead, &kSamePathSkipped, &kSamePath, &kPackerUnknown, &kNotAMember, &kNoMemoryToCompare,
    &kNoMemoryToUpdate,
    &kBlocksOverlapPartly, &kExtractOntoArchive, &kNotEnoughSpace, &kPackedArchiveNoSpace, &kStoredPacked,
    &kCantStorePacked, &kListFieldTooLong, &kChangedOnDisk,
    &kRolledBack, &kJournalNeedsWriting, &kJournalUntrusted, &kJournalInTheWay, &kCantRollBack, &kJournalStays,
    &kListFieldUnspellable,
};

}  // namespace hoardex::text

#endif
