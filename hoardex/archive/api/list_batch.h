// List-file batches: one import or export per line of a text file, run on
// an open archive. The engine reads the lines, splits their fields, counts
// them and carries them out; the caller hears of each line and shows what it
// likes (the console prints a success line for each, and the summary).
#ifndef HOARDEX_ARCHIVE_API_LIST_BATCH_H
#define HOARDEX_ARCHIVE_API_LIST_BATCH_H

namespace hoardex {

// What each line runs. The mode is an integer: the console passes
// kListImport or kListExport, the aliases 2 and 3 mean the same, and any
// other value runs nothing (every line of two or more fields then counts as
// failed).
enum ListMode : int {
  kListImportAlias = 2,
  kListExportAlias = 3,
  kListImport = 4,
  kListExport = 5,
};

// What became of one line (empty lines are skipped and told of nowhere).
struct ListLine {
  enum class Kind {
    TooFewFields,  // one field: not run, not counted
    Imported,
    Exported,
    Failed,        // counted; the messages say why
  };
  Kind kind;
  long long number;  // in the list file, from 1; a long line counts once per piece
  const char* name;  // the internal name ("" for TooFewFields)
  const char* path;  // the file read or written ("" for TooFewFields)
};

struct ListTally {
  bool opened = false;       // false: the list file could not be opened, and nothing ran
  bool read = false;         // false: it is no list file (saved as UTF-16; the messages say so), nothing ran
  long long processed = 0;   // lines of two fields or more
  long long successful = 0;
};

}  // namespace hoardex

#endif
