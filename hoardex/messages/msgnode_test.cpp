// Message routing: masks, delivery order, linking and unlinking.
#include "hoardex/messages/msgnode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace hoardex {
namespace {

// Every node writes "<name>:<level>:<text>" into one shared journal.
class Probe : public MsgNode {
 public:
  Probe(const char* name, std::vector<std::string>& journal) : name_(name), journal_(journal) {}

 protected:
  void Output(const char* text, std::int32_t level) override {
    journal_.push_back(name_ + ":" + std::to_string(level) + ":" + text);
  }

 private:
  std::string name_;
  std::vector<std::string>& journal_;
};

TEST(MsgNode, MasksDecideOutputButNeverForwarding) {
  std::vector<std::string> journal;
  MsgNode engine;
  Probe quiet("quiet", journal), below("below", journal);
  engine.AddTarget(quiet);
  quiet.AddTarget(below);
  quiet.SetMask(0);
  below.SetMask(MSG_ERROR | MSG_CRITICAL);
  engine.Post(MSG_ERROR, "Can't open %s for reading", "x.big");
  engine.Post(MSG_INFO, "skipped by both");
  engine.Post(MSG_UNKNOWN, "level zero is emitted nowhere");
  below.SetMask(-1);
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
  x.Post(MSG_INFO, "m");
  EXPECT_EQ(journal, (std::vector<std::string>{"z:1:m", "y:1:m", "z:1:m", "x:1:m"}));
  EXPECT_EQ(x.Targets().size(), 2u);
  EXPECT_EQ(z.Sources().size(), 2u);
}

TEST(MsgNode, DestructionUnlinksBothSidesInAnyOrder) {
  std::vector<std::string> journal;
  MsgNode a, b;
  {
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
  source.reset();
  EXPECT_TRUE(target.Sources().empty());
  source = std::make_unique<MsgNode>();
  source->AddTarget(target);
  source->RemoveTarget(target);
  source->RemoveTarget(target);
  EXPECT_TRUE(target.Sources().empty());
  EXPECT_TRUE(source->Targets().empty());
}

TEST(MsgNode, OverlongMessagesAreCut) {
  std::vector<std::string> journal;
  MsgNode engine;
  Probe sink("s", journal);
  engine.AddTarget(sink);
  const std::string path(5000, 'p');
  engine.Post(MSG_ERROR, "Can't open %s for reading", path.c_str());
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].size(), std::string("s:4:").size() + kMessageBufferSize - 1);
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
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.line) << c.level;
  }
  // Level 0 has a name but is never output.
  EXPECT_STREQ(LevelName(MSG_UNKNOWN), "unknown");
}

}  // namespace
}  // namespace hoardex
