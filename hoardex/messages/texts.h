// Every text hoardex shows its user, in one place: the engine's messages
// (posted with a level, printed as "<level>: <text>"), and the lines the
// driver and the list-file batches print themselves. Scripts read these
// lines, so they are a contract: the wording stays exactly as it is, the
// old misspellings ("a invalid", "enought", "sucessful", "when wrong",
// "uncompresseddata", "datas") included.
#ifndef HOARDEX_MESSAGES_TEXTS_H
#define HOARDEX_MESSAGES_TEXTS_H

namespace hoardex::text {

// --- Opening and closing an archive -------------------------------------
inline constexpr char kNoName[] = "Nullpointer error or no name specified";
inline constexpr char kCantOpenForReading[] = "Can't open %s for reading";                   // path
inline constexpr char kInvalidBigFile[] = "%s is an invalid BIG file";                       // path
inline constexpr char kInvalidHeader[] = "%s has a invalid header";                          // path
inline constexpr char kInvalidRecord[] = "Entry %d has a invalid offset/length description in %s";
inline constexpr char kNameTooLong[] = "Entry %d has a too long filename - can't process file %s";
inline constexpr char kCantReopen[] = "Can't reopen %s for reading";                         // path
inline constexpr char kNoMemoryForDirectory[] = "Not enough memory to read the directory of %s";
inline constexpr char kNoMemoryToOpen[] = "Not enough memory to open %s";
inline constexpr char kWaitingForOtherRun[] = "%s is in use by another run of hoardex; waiting for it to finish";
inline constexpr char kReadError[] = "Error while reading from %s";                          // path
inline constexpr char kWriteError[] = "Error while writing to %s";                           // path

inline constexpr char kAlreadyExists[] = "%s already exists";                                // path
inline constexpr char kCantCreate[] = "Can't create %s";                                     // path
inline constexpr char kRemovedNew[] = "Removed %s again: nothing was added to it";           // path

// --- Lookups and guards ---------------------------------------------------
inline constexpr char kGetEntryNoName[] = "Invalid name for GetEntry specified";
inline constexpr char kOperationNoName[] = "Can't %s - invalid name specified";              // operation
inline constexpr char kNotInArchive[] = "Can't %s file, %s is not in %s";  // operation, name, archive
inline constexpr char kNotOpen[] = "Bigfile not open";
inline constexpr char kNoneOpen[] = "No bigfile is open";
inline constexpr char kIllegalIndex[] = "%i is an illegal index. File has %i entries";

// --- Export ---------------------------------------------------------------
inline constexpr char kCantOpenForWriting[] = "Can't open %s for writing";                   // path
inline constexpr char kEmptyMember[] = "%s is an empty file";                                // name
inline constexpr char kUnpackingMember[] = "%s was compressed and will be written uncompressed";
inline constexpr char kCantUnpack[] = "Error while decompressing %s";
inline constexpr char kNoMemoryToExport[] = "Not enough memory to export %s";                // name
inline constexpr char kExportOntoArchive[] = "Can't export %s to %s, the file is the open archive";

// --- Import and the directory rewrite -------------------------------------
inline constexpr char kReadOnly[] = "%s is readonly and can't be modified";                  // archive
inline constexpr char kTooLargeToPack[] = "Can't compress files which are greater than 15 MB (%s)";
inline constexpr char kPacking[] = "Compressing %s";                                         // source
inline constexpr char kCantPack[] = "Error while compressing %s";                            // source
inline constexpr char kCantImport[] = "Error while importing %s to %s";                      // source, name
inline constexpr char kNameTooLongToStore[] = "%s is too long a name for a BIG file (at most 259 characters)";
inline constexpr char kTooLargeForBig[] = "%s is too large to be stored in a BIG file";      // source
inline constexpr char kCantGrow[] = "%s can't grow beyond 2 GB";                             // archive
inline constexpr char kNoMemoryToImport[] = "Not enough memory to import %s";                // source
inline constexpr char kCantRestore[] = "Can't restore %s after a failed write";              // archive
inline constexpr char kCantClearFreeSpace[] = "Error while clearing free space in %s";           // archive
inline constexpr char kRewriteFailed[] = "Fatal error while updating the fileheader of %s";  // archive
inline constexpr char kNoMemoryToMove[] = "Not enough memory to move %s in %s";              // name, archive
inline constexpr char kNoMemoryForRewrite[] = "Not enough memory to rewrite the directory of %s";

// --- Adding a folder -------------------------------------------------------
inline constexpr char kCantReadFolder[] = "Can't read folder %s";                            // folder
inline constexpr char kNameOutsideCodePage[] =
    "Can't add %s: its name holds characters that the system's code page cannot hold";      // path
inline constexpr char kSkippedBackslash[] = "Skipped %s: a name holding '\\' cannot be stored"; // path
inline constexpr char kSkippedLink[] = "Skipped %s: symbolic links are not followed";         // path
inline constexpr char kSkippedArchive[] = "Skipped %s: it is the archive being added to";    // path
inline constexpr char kSkippedSpecial[] = "Skipped %s: not a regular file";                  // path
inline constexpr char kPrefixHasQuote[] =
    "The prefix %s holds a '\"', which no member name may hold (in cmd, \"data\\\" ends in a quote, not a "
    "backslash): write data\\ without quotes, or \"data\\\\\"";  // prefix
inline constexpr char kNoMemoryToAdd[] = "Not enough memory to add %s";                      // folder

// --- Deleting and renaming members ---------------------------------------
inline constexpr char kNameTaken[] = "Can't rename %s to %s, the name is taken in %s";     // old, new, archive
inline constexpr char kNoMemoryToChange[] = "Not enough memory to change %s";              // archive

// --- Rebuild ----------------------------------------------------------------
inline constexpr char kNoWorkingName[] = "Error while creating a temporary filename";
inline constexpr char kCantCreateWorking[] = "Error while opening temporary file %s";        // working
inline constexpr char kNoMemoryToRebuild[] = "Not enough memory to rebuild %s";               // archive
inline constexpr char kHeaderWentWrong[] = "Something when wrong while writing new header";
inline constexpr char kCantDeleteWorking[] = "Can't delete working file %s";
inline constexpr char kRebuiltCopyKept[] = "The rebuilt copy of %s is in %s";                // archive, working
inline constexpr char kCantRenameWorking[] = "Can't rename temporary file %s to %s";         // working, archive
inline constexpr char kCantReopenForWorking[] = "Can't reopen %s for working";               // archive

// --- Packed archives --------------------------------------------------------
inline constexpr char kCantCreateTemporary[] = "Could not create temporary file %s";
inline constexpr char kUnpackingArchive[] = "%s is packed and will be unpacked to %s";       // packed, working
inline constexpr char kArchiveTooLargeToPack[] =
    "Can't compress files which are greater than 15 MB. Leaving uncompresseddata in file %s";
inline constexpr char kPackingArchive[] = "Compressing...";
inline constexpr char kCantPackArchive[] = "Error while compressing file. Uncompressed file will remain in %s";
inline constexpr char kCantWritePacked[] =
    "Can't open file %s for writing. Uncompressed datas will still remain in %s";            // packed, working
inline constexpr char kPackedArchive[] = "Compressed file %s to %s";                         // working, packed
inline constexpr char kNoMemoryToPackBack[] = "Not enough memory to pack %s back. Uncompressed data remains in %s";
inline constexpr char kPackedLeftAlone[] = "%s was left as it was. Uncompressed datas will still remain in %s";

// --- Extract ------------------------------------------------------------------
inline constexpr char kRefusedName[] = "Can't extract %s: %s";                              // name, reason
inline constexpr char kNameIsAbsolute[] = "the name is absolute";
inline constexpr char kNameHasDrive[] = "the name begins with a drive";
inline constexpr char kNameHasParentPart[] = "the name has a '..' part";
inline constexpr char kNameHasDotPart[] = "the name has a '.' part";
inline constexpr char kNameHasEmptyPart[] = "the name has an empty part";
inline constexpr char kNameHasForbiddenCharacter[] = "the name has a character the file system forbids";
inline constexpr char kNameIsDevice[] = "the name has a part that is a device name";
inline constexpr char kNameEndsInDotOrBlank[] = "the name has a part ending in a dot or a blank";
inline constexpr char kSameNameSkipped[] = "Skipped %s, the same name as %s without regard to case";  // later, first
inline constexpr char kNotAFolder[] = "Can't extract %s, %s is a link or not a folder";    // name, path
inline constexpr char kCantCreateFolder[] = "Can't create folder %s";                      // path
inline constexpr char kNoMemberMatches[] = "No member of %s matches %s";                   // archive, pattern
inline constexpr char kUnreadableMember[] = "Can't read %s from %s";                       // name, archive
inline constexpr char kNoMemoryToExtract[] = "Not enough memory to extract %s";            // name

// --- Test -----------------------------------------------------------------------
inline constexpr char kUnpackingInMemory[] = "%s is packed and will be unpacked in memory";  // packed
inline constexpr char kHeaderSizeDiffers[] = "The header of %s gives %lld bytes, the file has %lld";
inline constexpr char kDamagedMember[] = "%s is damaged: its packed data does not unpack to %d bytes";
inline constexpr char kBlocksOverlap[] = "The data of %s overlaps that of %s";
inline constexpr char kBlockOverDirectory[] = "The data of %s overlaps the header or the directory";
inline constexpr char kUnreachableByName[] = "%s can't be reached by name, %s comes first with the same name";
inline constexpr char kWouldRefuse[] = "%s can't be extracted: %s";                          // name, reason
inline constexpr char kReclaimable[] = "%lld bytes would be reclaimed by /r";
inline constexpr char kNoMemoryToTest[] = "Not enough memory to test %s";                    // archive

// --- What the driver prints ---------------------------------------------------
inline constexpr char kBanner[] = "Hoardex version %.2f - Coffer class version: %.2f\n";  // tool, engine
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
    "Adding    : hoardex /a [bigfile] [folder] {prefix} {/c}\n"
    "Deleting  : hoardex /d [bigfile] [names or patterns]\n"
    "Renaming  : hoardex /rn [bigfile] [internalfile] [newname]\n"
    "Extracting: hoardex /x [bigfile] [folder] {patterns}\n"
    "Testing   : hoardex /t [bigfile]\n"
    "-----------------\n";
inline constexpr char kNoMemoryToRun[] = "Not enough memory to carry out %s";                // command word
inline constexpr char kListingLine[] = "%-51s - %.8X - %10i %s\n";  // name, offset, size, flag
inline constexpr char kPackedFlag[] = "(c)";
inline constexpr char kDeleted[] = "Successfully deleted %s\n";                               // name
inline constexpr char kDeleteSummary[] = "Deleted %lld members\n";
inline constexpr char kRenamed[] = "Successfully renamed %s to %s\n";                        // old, new
inline constexpr char kImported[] = "Successfully imported %s to %s\n";  // internal name, source
inline constexpr char kExported[] = "Successfully exported %s to %s\n";  // internal name, destination
inline constexpr char kExtractSummary[] = "Extracted %lld members (%lld failed, %lld skipped)\n";
inline constexpr char kTestSummary[] = "Tested %lld members: %lld findings, %lld damaged\n";

// --- What the list-file batches print -------------------------------------------
inline constexpr char kCantOpenList[] = "Error opening listfile %s";  // no line feed: the next line follows on
inline constexpr char kTooFewFields[] = "Error in line %lld: Not enought arguments\n";
inline constexpr char kListIsUtf16[] =
    "Can't read listfile %s: it is saved as UTF-16 (Unicode); save it as ANSI or UTF-8";  // list file
inline constexpr char kExportOntoList[] = "Can't export %s to %s, the file is the open list file";
inline constexpr char kBatchSummary[] = "Processed %lld files (%lld sucessful, %lld failed)\n";

}  // namespace hoardex::text

#endif
