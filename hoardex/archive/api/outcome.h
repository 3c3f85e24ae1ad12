// What an operation of the engine came to: done, failed (its messages say
// why), or cancelled at the caller's request (the archive old or new, as
// after a failure, and a message that says so).
#ifndef HOARDEX_ARCHIVE_API_OUTCOME_H
#define HOARDEX_ARCHIVE_API_OUTCOME_H

namespace hoardex {

class Outcome {
 public:
  enum Kind { Failed, Done, Cancelled };

  constexpr Outcome(bool done) : kind_(done ? Done : Failed) {}  // NOLINT: true and false read as outcomes
  constexpr Outcome(Kind kind) : kind_(kind) {}                  // NOLINT

  // True only when it was done.
  constexpr explicit operator bool() const { return kind_ == Done; }
  constexpr Kind kind() const { return kind_; }
  constexpr bool IsCancelled() const { return kind_ == Cancelled; }
  constexpr bool operator==(const Outcome&) const = default;

 private:
  Kind kind_;
};

}  // namespace hoardex

#endif
