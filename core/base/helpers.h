// SPDX-License-Identifier: MIT
// Helper threads that run work step after step, started once.

#ifndef PELMORA_CORE_BASE_HELPERS_H_
#define PELMORA_CORE_BASE_HELPERS_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace core {

// Threads that run a step's work, each with its number (1 on), step after
// step: started once, since a reading has hundreds of steps. As many are
// started as the system gives, none where it gives none.
class Helpers {
 public:
  explicit Helpers(size_t wanted) {
    try {
      for (size_t p = 1; p <= wanted; ++p) {
        threads_.emplace_back([this, p] { serve(p); });
      }
    } catch (const std::system_error&) {
      // No further thread to be had: a process limit, a sandbox.
    }
  }

  ~Helpers() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      idle_.wait(lock, [this] { return running_ == 0; });
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;

  size_t count() const { return threads_.size(); }

  // Has every helper run work(p) once, and returns at once.
  void start(const std::function<void(size_t)>& work) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      work_ = &work;
      running_ = threads_.size();
      ++step_;
    }
    wake_.notify_all();
  }

  // Waits until every helper has run the work started last; rethrows the
  // first failure among them.
  void finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

  // Waits for the helpers on leaving its scope, however it is left, so that
  // no helper is still at work on what the scope holds.
  class Join {
   public:
    explicit Join(Helpers& helpers) : helpers_(helpers) {}
    ~Join() {
      std::unique_lock<std::mutex> lock(helpers_.mutex_);
      helpers_.idle_.wait(lock, [this] { return helpers_.running_ == 0; });
    }
    Join(const Join&) = delete;
    Join& operator=(const Join&) = delete;

   private:
    Helpers& helpers_;
  };

 private:
  void serve(size_t p) {
    uint64_t served = 0;
    for (;;) {
      const std::function<void(size_t)>* work;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || step_ != served; });
        if (stopping_) return;
        served = step_;
        work = work_;
      }
      std::exception_ptr failure;
      try {
        (*work)(p);
      } catch (...) {
        failure = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(mutex_);
      if (failure && !failure_) failure_ = failure;
      if (--running_ == 0) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  const std::function<void(size_t)>* work_ = nullptr;
  uint64_t step_ = 0;
  size_t running_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace core

#endif  // PELMORA_CORE_BASE_HELPERS_H_
