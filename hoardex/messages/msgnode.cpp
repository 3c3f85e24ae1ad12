/*
 * Routes levelled messages through a graph of linked nodes. Both Post overloads format into a
 * fixed stack buffer and end in Deliver, which passes the message down to the targets first and
 * lets the node's own Output see it last, subject to the mask. A link is recorded twice, in the
 * source's `targets` and in the target's `sources`, and the linking methods and the destructor
 * change both sides together. The pointers inside a Message are borrowed, so they hold just while
 * Deliver runs.
 */
#include "hoardex/messages/msgnode.h"

#include "hoardex/platform/platform.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <new>

namespace hoardex {

const char* LevelName(std::int32_t level) {
  switch (level) {
    case MSG_UNKNOWN: return "unknown";
    case MSG_INFO: return "info";
    case MSG_WARNING: return "warning";
    case MSG_ERROR: return "error";
    case MSG_CRITICAL: return "critical";
    case MSG_DEBUG: return "debug";
    case MSG_LOG: return "log";
    default: return "";
  }
}

MsgNode::~MsgNode() {
  // Each RemoveTarget call also shrinks `sources`, so always take the first.
  while (!sources.empty()) sources.front()->RemoveTarget(*this);
  // RemoveSource edits the target's list and leaves this node's `targets` alone, so the loop may
  // walk it; RemoveTarget would erase from the vector being walked.
  for (MsgNode* target : targets) target->RemoveSource(this);
  targets.clear();
}

void MsgNode::SetMask(std::int32_t newMask) { mask = newMask; }

void MsgNode::AddTarget(MsgNode& target) {
  if (std::find(targets.begin(), targets.end(), &target) != targets.end()) return;
  targets.push_back(&target);
  target.AddSource(this);
}

void MsgNode::RemoveTarget(MsgNode& target) {
  auto it = std::find(targets.begin(), targets.end(), &target);
  if (it == targets.end()) return;
  target.RemoveSource(this);
  targets.erase(it);
}

void MsgNode::AddSource(MsgNode* source) {
  if (source == nullptr) return;
  if (std::find(sources.begin(), sources.end(), source) != sources.end()) return;
  sources.push_back(source);
}

void MsgNode::RemoveSource(MsgNode* source) {
  auto it = std::find(sources.begin(), sources.end(), source);
  if (it != sources.end()) sources.erase(it);
}

void MsgNode::Post(std::int32_t level, const char* format, ...) {
  if (format == nullptr || format[0] == '\0') return;
  char buffer[kMessageBufferSize] = {};
  va_list args;
  va_start(args, format);
  // vsnprintf cuts an overlong message at 4095 characters.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Deliver(level, buffer);
}

void MsgNode::PostText(std::int32_t level, const Text* text, const char* const* strings, ...) {
  char buffer[kMessageBufferSize] = {};
  va_list args;
  va_start(args, strings);
  std::vsnprintf(buffer, sizeof buffer, text->format, args);
  va_end(args);
  Message message{level, text->code, buffer, "", ""};
  bool member = false, path = false;
  for (std::size_t i = 0; text->roles[i] != '\0' && strings[i] != nullptr; ++i) {
    if (text->roles[i] == 'm' && !member) {
      message.member = strings[i];
      member = true;
    } else if (text->roles[i] == 'p' && !path) {
      message.path = strings[i];
      path = true;
    }
  }
  Deliver(message);
}

void MsgNode::Deliver(std::int32_t level, const char* text) {
  if (text == nullptr) return;
  Deliver(Message{level, MessageCode::None, text, "", ""});
}

void MsgNode::Deliver(const Message& message) {
  if (message.text == nullptr || message.text[0] == '\0') return;
  // Copy: a target may unlink itself or others while handling the message.
  // The usual few targets are copied without asking for memory, so a
  // message about running out of it still gets through.
  MsgNode* few[8];
  if (targets.size() <= std::size(few)) {
    // The count is taken once, so a target linked by a handler during this delivery first hears
    // the next message.
    const std::size_t count = targets.size();
    std::copy(targets.begin(), targets.end(), few);
    for (std::size_t i = 0; i < count; ++i) few[i]->Deliver(message);
  } else {
    std::vector<MsgNode*> current;
    try {
      current = targets;
    } catch (const std::bad_alloc&) {
      // Without a copy the live list is walked by index and its size read again each round,
      // because a handler may relink and move the storage. `current` is still empty afterwards, so
      // the loop below sends nothing twice.
      for (std::size_t i = 0; i < targets.size(); ++i) targets[i]->Deliver(message);
    }
    for (MsgNode* target : current) target->Deliver(message);
  }
  // A level is tested bit by bit: 3 against a mask of 4 gives 0 and is dropped here, against -1 it
  // gives 3 and is output. Level 0 has no bit and passes no mask.
  if ((message.level & mask) != 0) Output(message);
}

void MsgNode::Output(const Message&) {}

void ConsoleSink::Output(const Message& message) {
  // In pieces: a message about running out of memory needs none.
  platform::WriteText(stdout, LevelName(message.level));
  platform::WriteText(stdout, ": ");
  platform::WriteText(stdout, message.text);
  platform::WriteText(stdout, "\r\n");
}

}  // namespace hoardex
