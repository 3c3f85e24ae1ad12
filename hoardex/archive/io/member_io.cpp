/*
 * Writes one member to a file from position 0, choosing by unpackedSize between a plain copy loop
 * and the codec's streaming decoder. For a packed member the decoder drives: it pulls stored bytes
 * and pushes unpacked ones through a stream object that keeps a separate position for each side.
 * Both routes report a MemberCopy, and bytes written before a failure stay in the output.
 */
#include "hoardex/archive/io/member_io.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "hoardex/codec/codec.h"

namespace hoardex {

namespace {

// Stored bytes are copied in pieces of this size: few system calls, and
// little memory to touch.
constexpr std::int64_t kPiece = std::int64_t{1} << 20;

// Borrows both files and the callback, so it must not outlive the WriteMember call: a defaulted
// callback is a temporary of that call.
class MemberStream final : public UnpackStream {
 public:
  MemberStream(const platform::File& archive, std::int64_t from, platform::File& out,
               const std::function<void()>& unpacking)
      : archive_(archive), at_(from), out_(out), unpacking_(unpacking) {}

  bool Read(std::uint8_t* data, std::size_t count) override {
    if (!archive_.ReadAt(at_, data, count)) return false;
    at_ += static_cast<std::int64_t>(count);
    // Set only after a successful read, so a member whose first read fails never announces
    // unpacking.
    if (!told_) {
      told_ = true;
      if (unpacking_) unpacking_();
    }
    return true;
  }

  bool Write(const std::uint8_t* data, std::size_t count) override {
    if (!out_.WriteAt(written_, data, count)) return false;
    written_ += static_cast<std::int64_t>(count);
    return true;
  }

 private:
  const platform::File& archive_;
  std::int64_t at_;
  platform::File& out_;
  const std::function<void()>& unpacking_;
  std::int64_t written_ = 0;
  bool told_ = false;
};

MemberCopy CopyStored(const platform::File& archive, std::int64_t offset, std::int64_t size, platform::File& out) {
  const std::int64_t piece = std::min(size, kPiece);
  const std::unique_ptr<std::uint8_t, FreeDeleter> buffer(
      static_cast<std::uint8_t*>(platform::AllocateLarge(static_cast<std::size_t>(piece))));
  if (!buffer) return MemberCopy::NoMemory;
  // 2,500,000 bytes go as 1,048,576, 1,048,576 and 402,848; size must be positive, which
  // WriteMember checks first.
  for (std::int64_t done = 0; done < size;) {
    const auto count = static_cast<std::size_t>(std::min(piece, size - done));
    if (!archive.ReadAt(offset + done, buffer.get(), count)) return MemberCopy::ReadFailed;
    if (!out.WriteAt(done, buffer.get(), count)) return MemberCopy::WriteFailed;
    done += static_cast<std::int64_t>(count);
  }
  return MemberCopy::Done;
}

}  // namespace

MemberCopy WriteMember(const platform::File& archive, const DirEntry& entry, platform::File& out,
                       const std::function<void()>& unpacking) {
  if (entry.size <= 0) return MemberCopy::Done;
  if (entry.unpackedSize <= 0) return CopyStored(archive, entry.offset, entry.size, out);
  MemberStream stream(archive, entry.offset, out, unpacking);
  switch (UnpackStreamed(entry.size, entry.unpackedSize, stream)) {
    case StreamUnpack::Done: return MemberCopy::Done;
    case StreamUnpack::Damaged: return MemberCopy::Damaged;
    case StreamUnpack::ReadFailed: return MemberCopy::ReadFailed;
    case StreamUnpack::WriteFailed: return MemberCopy::WriteFailed;
    case StreamUnpack::NoMemory: return MemberCopy::NoMemory;
  }
  // Reached only by a result outside the cases above, which must not pass for success.
  return MemberCopy::Damaged;
}

}  // namespace hoardex
