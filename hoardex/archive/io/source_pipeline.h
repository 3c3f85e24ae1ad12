// Reads and packs the sources of a batch of imports ahead of the imports,
// on worker threads, and hands them over in the batch's order. The archive
// sees exactly what one thread would have given it, so the output is the
// same byte for byte; only packing runs ahead (the costly part), a few
// members per thread at most and kHeldBytes of prepared data, unless a
// single member is larger.
#ifndef HOARDEX_ARCHIVE_IO_SOURCE_PIPELINE_H
#define HOARDEX_ARCHIVE_IO_SOURCE_PIPELINE_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hoardex/archive/io/source_file.h"

namespace hoardex {

class SourcePipeline {
 public:
  struct Job {
    std::string path;
    Packing packing = Packing::None;
    // Read only when its turn comes: the source may change as the batch
    // runs (it is the archive itself, say).
    bool inTurn = false;
    // The length a folder listing gave, or -1 (see PrepareSource).
    std::int64_t knownSize = -1;
  };

  // threads below 2 prepares every source when it is taken.
  SourcePipeline(std::vector<Job> jobs, int threads);
  ~SourcePipeline();
  SourcePipeline(const SourcePipeline&) = delete;
  SourcePipeline& operator=(const SourcePipeline&) = delete;

  std::size_t Size() const { return jobs_.size(); }
  // The prepared source of job index; taken in order, each once.
  PreparedSource Take(std::size_t index);

 private:
  bool Ahead(const Job& job) const { return !job.inTurn && job.packing != Packing::None; }
  void Work();

  // Prepared data held for the taker beyond which workers wait.
  static constexpr std::int64_t kHeldBytes = std::int64_t{32} << 20;
  // Whether a worker may start on job next_ now.
  bool MayStart() const { return next_ < taken_ + window_ && (held_ == 0 || held_ < kHeldBytes); }
  // Whether idle workers are worth waking: half the window is free again
  // and half the held data gone, so each has a few members to prepare.
  bool WorthWaking() const {
    return idleWorkers_ > 0 && next_ + window_ / 2 <= taken_ + window_ && held_ <= kHeldBytes / 2;
  }

  std::vector<Job> jobs_;
  std::size_t window_;  // how far ahead of the taker workers may go
  std::mutex mutex_;
  // Each side is woken only when the other made room or work for it:
  // waking a thread costs more than preparing a small member.
  std::condition_variable workerWakes_;
  std::condition_variable takerWakes_;
  int idleWorkers_ = 0;
  std::size_t awaited_;     // the job the taker waits for, or none (Size())
  std::size_t next_ = 0;    // the next job a worker starts on
  std::size_t taken_ = 0;   // the next job to be taken
  std::int64_t held_ = 0;   // bytes prepared and not yet taken
  std::vector<std::optional<PreparedSource>> ready_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  Packer ownPacker_;  // for the jobs prepared in turn
};

}  // namespace hoardex

#endif
