#include "hoardex/archive/io/source_pipeline.h"

namespace hoardex {

SourcePipeline::SourcePipeline(std::vector<Job> jobs, int threads)
    : jobs_(std::move(jobs)),
      // Enough members ahead that the taker, which is quick with a small
      // member, does not catch up with workers that are still waking.
      window_(threads > 1 ? 8 * static_cast<std::size_t>(threads) : 0),
      awaited_(jobs_.size()),
      ready_(jobs_.size()) {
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
  workerWakes_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void SourcePipeline::Work() {
  Packer packer;  // its tables stay with this thread
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The next job worth preparing ahead, within the window.
    while (next_ < jobs_.size() && !Ahead(jobs_[next_])) ++next_;
    if (stopping_ || next_ >= jobs_.size()) return;
    if (!MayStart()) {
      ++idleWorkers_;
      workerWakes_.wait(lock);
      --idleWorkers_;
      continue;
    }
    const std::size_t index = next_++;
    const Job& job = jobs_[index];
    lock.unlock();
    PreparedSource prepared;
    try {
      prepared = PrepareSource(job.path.c_str(), job.packing, &packer, job.knownSize);
    } catch (const std::bad_alloc&) {
      prepared = {};
      prepared.read = PreparedSource::Read::NoMemory;
    }
    lock.lock();
    held_ += prepared.data.size();
    ready_[index] = std::move(prepared);
    if (awaited_ == index) takerWakes_.notify_one();
  }
}

PreparedSource SourcePipeline::Take(std::size_t index) {
  const Job& job = jobs_[index];
  std::unique_lock<std::mutex> lock(mutex_);
  taken_ = index + 1;
  // Jobs no worker takes, or none can (no workers), are done here.
  const bool byWorker = !workers_.empty() && Ahead(job) && index < next_;
  if (!byWorker) {
    if (index >= next_) next_ = index + 1;
    if (WorthWaking()) workerWakes_.notify_all();
    lock.unlock();
    return PrepareSource(job.path.c_str(), job.packing, &ownPacker_, job.knownSize);
  }
  awaited_ = index;
  takerWakes_.wait(lock, [&] { return ready_[index].has_value(); });
  awaited_ = jobs_.size();
  PreparedSource prepared = std::move(*ready_[index]);
  ready_[index].reset();
  held_ -= prepared.data.size();
  if (WorthWaking()) workerWakes_.notify_all();
  return prepared;
}

}  // namespace hoardex
