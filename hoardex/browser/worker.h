// The one thread the window's archive work runs on, in the order it was
// asked for, and the way its results get back to the window's thread.
#ifndef HOARDEX_BROWSER_WORKER_H
#define HOARDEX_BROWSER_WORKER_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace hoardex::browser {

// Runs a task on the window's thread, after what that thread does now.
// Each front gives one: Qt a queued call, Win32 a posted message, a test a
// queue it runs itself.
class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  virtual void Post(std::function<void()> task) = 0;
};

class Worker {
 public:
  // Work is every operation the user asked for; a preview waiting for its
  // turn gives way to a newer one.
  enum class Lane { Work, Preview, Flags };

  Worker();
  // Lets the job that runs finish (ask it to stop first) and drops the rest.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Submit(Lane lane, std::function<void()> job);

 private:
  void Run();

  struct Job {
    Lane lane;
    std::function<void()> run;
  };
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace hoardex::browser

#endif
