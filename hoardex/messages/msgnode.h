// Levelled message routing. The engine posts every note, warning and failure
// into its own node; nodes forward each message to their targets depth-first
// and emit it themselves when their mask holds its level. Nodes never own one
// another and unlink themselves from both sides when destroyed, so they may be
// destroyed in any order. The target graph must stay free of cycles.
#ifndef HOARDEX_MESSAGES_MSGNODE_H
#define HOARDEX_MESSAGES_MSGNODE_H

#include <cstdint>
#include <vector>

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

// Room for a formatted message, terminator included; longer texts are cut.
inline constexpr int kMessageBufferSize = 4096;

// The printed name of a level, or "" for a value that is not exactly one level.
const char* LevelName(std::int32_t level);

class MsgNode {
 public:
  MsgNode() = default;
  MsgNode(const MsgNode&) = delete;
  MsgNode& operator=(const MsgNode&) = delete;
  virtual ~MsgNode();

  virtual void SetMask(std::int32_t newMask);
  std::int32_t Mask() const { return mask; }

  // Links target below this node; linking the same target again does nothing.
  void AddTarget(MsgNode& target);
  void RemoveTarget(MsgNode& target);
  // The other half of a link; called by AddTarget, RemoveTarget and destructors.
  void AddSource(MsgNode* source);
  void RemoveSource(MsgNode* source);

  // printf-style; an empty format or an empty result delivers nothing.
  void Post(std::int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Hands text to every target in link order, then to this node's Output
  // when level & mask is non-zero.
  void Deliver(std::int32_t level, const char* text);

  const std::vector<MsgNode*>& Targets() const { return targets; }
  const std::vector<MsgNode*>& Sources() const { return sources; }

 protected:
  virtual void Output(const char* text, std::int32_t level);

 private:
  std::int32_t mask = -1;
  std::vector<MsgNode*> targets;
  std::vector<MsgNode*> sources;
};

// Prints "<level name>: <text>\r\n" on standard output.
class ConsoleSink : public MsgNode {
 public:
  ~ConsoleSink() override = default;

 protected:
  void Output(const char* text, std::int32_t level) override;
};

}  // namespace hoardex

#endif
