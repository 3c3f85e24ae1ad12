// Reads and packs the sources of a batch of imports ahead of the imports,
// on worker threads, and hands them over in the batch's order. The archive
// sees exactly what one thread would have given it, so the output is the
// same byte for byte; only packing runs ahead (the costly part), a few
// members per thread at most.
#ifndef HOARDEX_ARCHIVE_SOURCE_PIPELINE_H
#define HOARDEX_ARCHIVE_SOURCE_PIPELINE_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hoardex/archive/source_file.h"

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

  std::vector<Job> jobs_;
  std::size_t window_;  // how far ahead of the taker workers may go
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;   // the next job a worker starts on
  std::size_t taken_ = 0;  // the next job to be taken
  std::vector<std::optional<PreparedSource>> ready_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  Packer ownPacker_;  // for the jobs prepared in turn
};

// Worker threads for batches: HOARDEX_THREADS when set (1 means none), else
// one per core.
int DefaultThreads();

}  // namespace hoardex

#endif
