/*
 * Runs submitted jobs one at a time, oldest first, on one thread that sleeps on a condition
 * variable until the shared queue has a job or stopping_ is set.
 */
#include "hoardex/browser/worker.h"

#include <algorithm>

namespace hoardex::browser {

// thread_ is declared last, so what Run uses exists before it starts.
Worker::Worker() : thread_([this] { Run(); }) {}

Worker::~Worker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void Worker::Submit(Lane lane, std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    if (lane == Lane::Preview) {
      queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [](const Job& j) { return j.lane == Lane::Preview; }),
                   queue_.end());
    }
    queue_.push_back(Job{lane, std::move(job)});
  }
  wake_.notify_one();
}

void Worker::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Outside the lock, so a job can itself call Submit.
    job.run();
  }
}

}  // namespace hoardex::browser
