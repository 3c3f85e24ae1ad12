// Message routing: masks, delivery order, linking and unlinking.
#include "hoardex/messages/msgnode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hoardex/messages/texts.h"

namespace hoardex {
namespace {

// Every node writes "<name>:<level>:<text>" into one shared journal.
class Probe : public MsgNode {
 public:
  Probe(const char* name, std::vector<std::string>& journal) : name_(name), journal_(journal) {}

 protected:
  void Output(const Message& message) override {
    journal_.push_back(name_ + ":" + std::to_string(message.level) + ":" + message.text);
  }

 private:
  std::string name_;
  // A reference, so probes built on the same vector append to one list and the order between nodes
  // can be compared. The vector has to outlive them.
  std::vector<std::string>& journal_;
};

TEST(MsgNode, MasksDecideOutputButNeverForwarding) {
  std::vector<std::string> journal;
  MsgNode engine;
  Probe quiet("quiet", journal), below("below", journal);
  engine.AddTarget(quiet);
  quiet.AddTarget(below);
  // A mask of 0 silences `quiet` itself, yet the error posted next still reaches `below` through
  // it.
  quiet.SetMask(0);
  below.SetMask(MSG_ERROR | MSG_CRITICAL);
  engine.Post(MSG_ERROR, "Can't open %s for reading", "x.big");
  engine.Post(MSG_INFO, "skipped by both");
  engine.Post(MSG_UNKNOWN, "level zero is emitted nowhere");
  below.SetMask(-1);
  // Level 3 is the info and warning bits together, and a mask of -1 lets it through. %i takes the
  // 50 and %% prints one percent sign, giving 50%.
  engine.Post(3, "%i%%", 50);
  EXPECT_EQ(journal, (std::vector<std::string>{"below:4:Can't open x.big for reading", "below:3:50%"}));
}

TEST(MsgNode, EmptyTextsAreNotDelivered) {
  std::vector<std::string> journal;
  MsgNode engine;
  Probe sink("sink", journal);
  engine.AddTarget(sink);
  const char* empty = "";
  engine.Post(MSG_ERROR, empty);
  // The format is not empty here but its result is, so this one is stopped in Deliver and not at
  // the start of Post.
  engine.Post(MSG_ERROR, "%s", "");
  engine.Post(MSG_ERROR, nullptr);
  engine.Deliver(MSG_ERROR, nullptr);
  EXPECT_TRUE(journal.empty());
}

TEST(MsgNode, DeliveryIsDepthFirstInLinkOrder) {
  std::vector<std::string> journal;
  Probe x("x", journal), y("y", journal), z("z", journal);
  x.AddTarget(y);
  x.AddTarget(z);
  x.AddTarget(y);  // a second link is ignored
  y.AddTarget(z);
  // x hands the message to y, y hands it to z, so z writes first and y second. Then x serves its
  // own link to z, which writes again, and x comes last. A node reached by two paths hears the
  // message twice.
  x.Post(MSG_INFO, "m");
  EXPECT_EQ(journal, (std::vector<std::string>{"z:1:m", "y:1:m", "z:1:m", "x:1:m"}));
  EXPECT_EQ(x.Targets().size(), 2u);
  EXPECT_EQ(z.Sources().size(), 2u);
}

TEST(MsgNode, DestructionUnlinksBothSidesInAnyOrder) {
  std::vector<std::string> journal;
  MsgNode a, b;
  {
    // Declared in an inner block so that the target dies before its two sources, whose lists must
    // then be empty.
    Probe shared("shared", journal);
    a.AddTarget(shared);
    b.AddTarget(shared);
    a.Post(MSG_ERROR, "one");
    b.Post(MSG_ERROR, "two");
  }
  EXPECT_TRUE(a.Targets().empty());
  EXPECT_TRUE(b.Targets().empty());
  a.Post(MSG_ERROR, "nobody hears this");
  EXPECT_EQ(journal, (std::vector<std::string>{"shared:4:one", "shared:4:two"}));

  auto source = std::make_unique<MsgNode>();
  Probe target("t", journal);
  source->AddTarget(target);
  // The opposite order: the source goes first and has to take itself out of the target's list.
  source.reset();
  EXPECT_TRUE(target.Sources().empty());
  source = std::make_unique<MsgNode>();
  source->AddTarget(target);
  source->RemoveTarget(target);
  // Unlinking a target that is no longer linked finds nothing and changes nothing.
  source->RemoveTarget(target);
  EXPECT_TRUE(target.Sources().empty());
  EXPECT_TRUE(source->Targets().empty());
}

TEST(MsgNode, OverlongMessagesAreCut) {
  std::vector<std::string> journal;
  MsgNode engine;
  Probe sink("s", journal);
  engine.AddTarget(sink);
  // 5000 characters are more than the 4095 that fit beside the terminator, so the cut falls inside
  // the path and the words after it are lost.
  const std::string path(5000, 'p');
  engine.Post(MSG_ERROR, "Can't open %s for reading", path.c_str());
  ASSERT_EQ(journal.size(), 1u);
  // The probe's own prefix of 4 characters comes on top of the 4095 kept, 4099 in all.
  EXPECT_EQ(journal[0].size(), std::string("s:4:").size() + kMessageBufferSize - 1);
}

// A message is a value: its code and the member and path it is about come
// with the text, which is exactly the one the console prints.
TEST(MsgNode, TextsCarryTheirCodeMemberAndPath) {
  class Keeper : public MsgNode {
   public:
    std::vector<KeptMessage> kept;

   protected:
    // The message's strings point into the poster's stack buffer, so KeptMessage has to copy them
    // before Output returns.
    void Output(const Message& message) override { kept.emplace_back(message); }
  } keeper;
  MsgNode engine;
  engine.AddTarget(keeper);
  // The roles are "-mp": the operation goes into the text alone, the second argument becomes the
  // member and the third the path.
  engine.Post(MSG_ERROR, text::kNotInArchive, "export", "data\\a.txt", "game.big");
  // The conversions are %lld, so the numbers are passed as long long; a plain 10 would be an int
  // and not match.
  engine.Post(MSG_WARNING, text::kHeaderSizeDiffers, "game.big", 10LL, 20LL);
  engine.Post(MSG_INFO, "plain %d", 1);
  ASSERT_EQ(keeper.kept.size(), 3u);
  EXPECT_EQ(keeper.kept[0].code, MessageCode::NotInArchive);
  EXPECT_EQ(keeper.kept[0].text, "Can't export file, data\\a.txt is not in game.big");
  EXPECT_EQ(keeper.kept[0].member, "data\\a.txt");
  EXPECT_EQ(keeper.kept[0].path, "game.big");
  EXPECT_EQ(keeper.kept[0].level, MSG_ERROR);
  EXPECT_EQ(keeper.kept[1].code, MessageCode::HeaderSizeDiffers);
  EXPECT_EQ(keeper.kept[1].text, "The header of game.big gives 10 bytes, the file has 20");
  EXPECT_EQ(keeper.kept[1].member, "");
  EXPECT_EQ(keeper.kept[1].path, "game.big");
  EXPECT_EQ(keeper.kept[2].code, MessageCode::None);
  EXPECT_EQ(keeper.kept[2].text, "plain 1");
}

// Every text has a code of its own, and its roles describe its conversions:
// one letter per argument, the member and the path on texts (%s).
TEST(Texts, CodesAreDistinctAndRolesMatchTheFormats) {
  std::set<MessageCode> codes;
  for (const Text* text : text::kAllTexts) {
    SCOPED_TRACE(text->format);
    EXPECT_NE(text->code, MessageCode::None);
    // insert() reports false in `second` when the code is already in the set, which marks two
    // texts sharing one code.
    EXPECT_TRUE(codes.insert(text->code).second) << "code used twice";
    std::string conversions;
    for (const char* f = text->format; *f != '\0'; ++f) {
      if (*f != '%') continue;
      ++f;
      if (*f == '%') continue;
      while (*f != '\0' && std::strchr("diouxXsfeEgGcp", *f) == nullptr) ++f;
      // Stops before the outer loop's own step could move f past the terminator of a format that
      // ends inside a conversion.
      ASSERT_NE(*f, '\0') << "unfinished conversion";
      conversions += *f;
    }
    const std::string roles = text->roles;
    // Has to be an assertion that ends the test, since the loop below indexes `conversions` by
    // positions in `roles`.
    ASSERT_EQ(conversions.size(), roles.size());
    for (std::size_t i = 0; i < roles.size(); ++i) {
      EXPECT_TRUE(roles[i] == '-' || roles[i] == 'm' || roles[i] == 'p') << roles;
      if (roles[i] != '-') {
        EXPECT_EQ(conversions[i], 's') << "argument " << i;
      }
    }
  }
}

TEST(ConsoleSink, PrintsLevelNameAndCarriageReturn) {
  const struct {
    std::int32_t level;
    const char* line;
  } cases[] = {
      {MSG_INFO, "info: t\r\n"},   {MSG_WARNING, "warning: t\r\n"},
      {MSG_ERROR, "error: t\r\n"},     {MSG_CRITICAL, "critical: t\r\n"}, {MSG_DEBUG, "debug: t\r\n"},
      {MSG_LOG, "log: t\r\n"},         {3, ": t\r\n"},
  };
  for (const auto& c : cases) {
    ConsoleSink sink;
    ::testing::internal::CaptureStdout();
    sink.Deliver(c.level, "t");
    // Pushes out what stdout still buffers before the captured output is read.
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Level 3 is no single level, so its name is empty and the line begins with the colon.
    EXPECT_EQ(out, c.line) << c.level;
  }
  // Level 0 has a name but is never output.
  EXPECT_STREQ(LevelName(MSG_UNKNOWN), "unknown");
}

}  // namespace
}  // namespace hoardex
