// Member names as paths below a folder: how they split, and every refusal,
// in both path styles.
#include "hoardex/archive/format/member_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hoardex {
namespace {

using R = NameRefusal;

// One name with the answer expected in each path style. A single list of parts serves both,
// because the style decides whether a part is accepted, not where the name is cut.
struct NameCase {
  std::string name;
  R posix;
  R windows;
  std::vector<std::string> parts;  // when accepted
};

// Where the columns differ, Posix accepts and Windows refuses. "...\x" is neither "." nor "..", so
// only the Windows rule on a trailing dot stops it. "1:\x" is no drive, since 1 is not a letter,
// and its colon is then a forbidden character. "con\console.txt" fails for its folder alone: the
// stem "console" is no device.
const NameCase kCases[] = {
    {"readme.txt", R::None, R::None, {"readme.txt"}},
    {"data\\set001\\member.bin", R::None, R::None, {"data", "set001", "member.bin"}},
    {"...\\x", R::None, R::TrailingDotOrBlank, {"...", "x"}},
    {"a..b\\.hidden", R::None, R::None, {"a..b", ".hidden"}},
    {"~game.big", R::None, R::None, {"~game.big"}},
    {"con\\console.txt", R::None, R::ReservedDevice, {"con", "console.txt"}},
    {"data\\CONSOLE", R::None, R::None, {"data", "CONSOLE"}},
    {"data\\COM10", R::None, R::None, {"data", "COM10"}},
    {"ab:c", R::None, R::ForbiddenCharacter, {"ab:c"}},
    {"x:y", R::Drive, R::Drive, {}},
    {"1:\\x", R::None, R::ForbiddenCharacter, {"1:", "x"}},
    {"tab\there", R::None, R::ForbiddenCharacter, {"tab\there"}},
    // Out of the folder, or somewhere else altogether.
    {"\\windows\\win.ini", R::Absolute, R::Absolute, {}},
    {"/etc/passwd", R::Absolute, R::Absolute, {}},
    {"C:evil", R::Drive, R::Drive, {}},
    {"c:\\evil", R::Drive, R::Drive, {}},
    {"..", R::ParentPart, R::ParentPart, {}},
    {"..\\evil", R::ParentPart, R::ParentPart, {}},
    {"data\\..\\..\\evil", R::ParentPart, R::ParentPart, {}},
    {"data\\..", R::ParentPart, R::ParentPart, {}},
    // Second spellings of a path, and names no file can have.
    {".", R::DotPart, R::DotPart, {}},
    {"data\\.\\x", R::DotPart, R::DotPart, {}},
    {"", R::EmptyPart, R::EmptyPart, {}},
    {"data\\\\x", R::EmptyPart, R::EmptyPart, {}},
    {"data\\", R::EmptyPart, R::EmptyPart, {}},
    // A slash separates parts as a backslash does, under the same rules.
    {"data/x", R::None, R::None, {"data", "x"}},
    {"data/sub\\x.txt", R::None, R::None, {"data", "sub", "x.txt"}},
    {"data\\../x", R::ParentPart, R::ParentPart, {}},
    {"data/./x", R::DotPart, R::DotPart, {}},
    {"data//x", R::EmptyPart, R::EmptyPart, {}},
    {"data\\/x", R::EmptyPart, R::EmptyPart, {}},
    {"data/", R::EmptyPart, R::EmptyPart, {}},
    {"c:/evil", R::Drive, R::Drive, {}},
    {"data/con", R::None, R::ReservedDevice, {"data", "con"}},
    // Windows only.
    {"a<b", R::None, R::ForbiddenCharacter, {"a<b"}},
    {"what?", R::None, R::ForbiddenCharacter, {"what?"}},
    {"star*", R::None, R::ForbiddenCharacter, {"star*"}},
    {"pipe|", R::None, R::ForbiddenCharacter, {"pipe|"}},
    {"\"quoted\"", R::None, R::ForbiddenCharacter, {"\"quoted\""}},
    {"name.", R::None, R::TrailingDotOrBlank, {"name."}},
    {"data \\x", R::None, R::TrailingDotOrBlank, {"data ", "x"}},
    {"CON", R::None, R::ReservedDevice, {"CON"}},
    {"aux.txt", R::None, R::ReservedDevice, {"aux.txt"}},
    {"data\\Nul.tar.gz", R::None, R::ReservedDevice, {"data", "Nul.tar.gz"}},
    {"prn .txt", R::None, R::ReservedDevice, {"prn .txt"}},
    {"com1", R::None, R::ReservedDevice, {"com1"}},
    {"LPT9.log", R::None, R::ReservedDevice, {"LPT9.log"}},
    {"com0", R::None, R::ReservedDevice, {"com0"}},
    {"lpt\xB9", R::None, R::ReservedDevice, {"lpt\xB9"}},
    {"conin$", R::None, R::ReservedDevice, {"conin$"}},
    {"CONOUT$.x", R::None, R::ReservedDevice, {"CONOUT$.x"}},
};

TEST(MemberPath, SplitsOrRefusesInEachStyle) {
  for (const NameCase& c : kCases) {
    // The quotes keep an empty name or a blank at the end visible in a failure's output.
    SCOPED_TRACE("name \"" + c.name + "\"");
    // Both styles are passed explicitly; the default argument would test only the native one.
    for (const PathStyle style : {PathStyle::Posix, PathStyle::Windows}) {
      const R expected = style == PathStyle::Posix ? c.posix : c.windows;
      // The parts are views into c.name, which outlives them.
      std::vector<std::string_view> parts;
      // EXPECT rather than ASSERT, so that one wrong answer does not hide the rows after it.
      EXPECT_EQ(SplitMemberName(c.name, parts, style), expected) << (style == PathStyle::Posix ? "Posix" : "Windows");
      // After a refusal the parts may hold what came before the bad one: "data\.." leaves "data"
      // there. They are compared for accepted names only.
      if (expected == R::None) {
        // The views are copied into strings because vectors compare only with the same element
        // type.
        EXPECT_EQ(std::vector<std::string>(parts.begin(), parts.end()), c.parts);
      }
    }
  }
}

}  // namespace
}  // namespace hoardex
