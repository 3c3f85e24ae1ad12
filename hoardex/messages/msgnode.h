// Levelled message routing. The engine posts every note, warning and failure
// into its own node as a Message; nodes forward each message to their
// targets depth-first and emit it themselves when their mask holds its
// level. Nodes never own one
// another and unlink themselves from both sides when destroyed, so they may be
// destroyed in any order. The target graph must stay free of cycles.
#ifndef HOARDEX_MESSAGES_MSGNODE_H
#define HOARDEX_MESSAGES_MSGNODE_H

#include <cstdint>
#include <type_traits>
#include <vector>

#include "hoardex/messages/message.h"

namespace hoardex {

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

  // printf-style, a message without a code; an empty format or an empty
  // result delivers nothing.
  void Post(std::int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // A text of texts.h filled with its arguments (numbers and texts, as
  // printf takes them): the message carries the text's code, and the member
  // and the path its arguments name.
  template <typename... Args>
  void Post(std::int32_t level, const Text& text, Args... args) {
    static_assert(((std::is_arithmetic_v<Args> || std::is_pointer_v<Args>) && ...),
                  "printf takes numbers and pointers only");
    const char* strings[] = {StringOrNull(args)..., nullptr};
    PostText(level, &text, strings, args...);
  }
  // Hands the message to every target in link order, then to this node's
  // Output when its level & mask is non-zero. An empty text delivers
  // nothing.
  void Deliver(const Message& message);
  // The same for a text without a code.
  void Deliver(std::int32_t level, const char* text);

  const std::vector<MsgNode*>& Targets() const { return targets; }
  const std::vector<MsgNode*>& Sources() const { return sources; }

 protected:
  virtual void Output(const Message& message);

 private:
  template <typename T>
  static const char* StringOrNull(T value) {
    if constexpr (std::is_convertible_v<T, const char*>) {
      return value;
    } else {
      return nullptr;
    }
  }
  // strings holds the arguments that are texts (null for the others); the
  // arguments follow.
  void PostText(std::int32_t level, const Text* text, const char* const* strings, ...);

  std::int32_t mask = -1;
  std::vector<MsgNode*> targets;
  std::vector<MsgNode*> sources;
};

// Prints "<level name>: <text>\r\n" on standard output.
class ConsoleSink : public MsgNode {
 public:
  ~ConsoleSink() override = default;

 protected:
  void Output(const Message& message) override;
};

}  // namespace hoardex

#endif
