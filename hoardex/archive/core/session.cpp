/*
 * Lets operations report progress without testing for a listener, and leave on a failed transfer
 * with a single return statement.
 */
#include "hoardex/archive/core/session.h"

#include "hoardex/messages/texts.h"

namespace hoardex {

Progress& Session::Report() {
  class Nowhere : public Progress {
    void Begin(std::int64_t, std::int64_t) override {}
    void Advance(std::int64_t, std::int64_t) override {}
    void End() override {}
  };
  // Stateless, so one object can serve every session.
  static Nowhere nowhere;
  return progress != nullptr ? *progress : nowhere;
}

bool Session::IoFailure(bool reading, const char* path) {
  messages.Post(MSG_ERROR, reading ? text::kReadError : text::kWriteError, path);
  return false;
}

}  // namespace hoardex
