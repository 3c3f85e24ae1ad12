/*
 * Prepares the sources of a batch on worker threads ahead of the caller. A worker claims the next
 * eligible job through next_, prepares it with the lock released and leaves the result in ready_.
 * Take moves taken_ on, which lets the workers go further, then collects that result or prepares
 * the source itself. One mutex guards next_, taken_, ready_ and stopping_.
 */
#include "hoardex/archive/source_pipeline.h"

#include <cstdlib>

namespace hoardex {

// Four threads give a window of 8: with taken_ at 3, jobs up to index 10 may be started.
SourcePipeline::SourcePipeline(std::vector<Job> jobs, int threads)
    : jobs_(std::move(jobs)), window_(threads > 1 ? 2 * static_cast<std::size_t>(threads) : 0), ready_(jobs_.size()) {
  if (threads < 2) return;
  try {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  } catch (...) {
    // No threads to be had: what started goes on, the rest is done in turn.
  }
}

SourcePipeline::~SourcePipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void SourcePipeline::Work() {
  Packer packer;  // its tables stay with this thread
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The next job worth preparing ahead, within the window.
    changed_.wait(lock, [&] {
      while (next_ < jobs_.size() && !Ahead(jobs_[next_])) ++next_;
      return stopping_ || next_ >= jobs_.size() || next_ < taken_ + window_;
    });
    if (stopping_ || next_ >= jobs_.size()) return;
    const std::size_t index = next_++;
    const Job& job = jobs_[index];
    // The list of jobs does not change after construction, so job can be read without the lock.
    lock.unlock();
    PreparedSource prepared;
    try {
      prepared = PrepareSource(job.path.c_str(), job.packing, &packer, job.knownSize);
    } catch (const std::bad_alloc&) {
      prepared = {};
      prepared.read = PreparedSource::Read::NoMemory;
    }
    lock.lock();
    ready_[index] = std::move(prepared);
    changed_.notify_all();
  }
}

PreparedSource SourcePipeline::Take(std::size_t index) {
  const Job& job = jobs_[index];
  std::unique_lock<std::mutex> lock(mutex_);
  taken_ = index + 1;
  changed_.notify_all();
  // Jobs no worker takes, or none can (no workers), are done here.
  const bool byWorker = !workers_.empty() && Ahead(job) && index < next_;
  if (!byWorker) {
    // Moves the workers past this job, so that none of them prepares it a second time.
    if (index >= next_) next_ = index + 1;
    lock.unlock();
    return PrepareSource(job.path.c_str(), job.packing, &ownPacker_, job.knownSize);
  }
  changed_.wait(lock, [&] { return ready_[index].has_value(); });
  PreparedSource prepared = std::move(*ready_[index]);
  ready_[index].reset();
  return prepared;
}

int DefaultThreads() {
  if (const char* setting = std::getenv("HOARDEX_THREADS"); setting != nullptr && setting[0] != '\0') {
    char* end = nullptr;
    const long count = std::strtol(setting, &end, 10);
    if (*end == '\0' && count >= 1) return count > 64 ? 64 : static_cast<int>(count);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace hoardex
