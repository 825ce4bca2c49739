// SPDX-License-Identifier: MIT
// Helper threads that run work step after step, started once.

#ifndef PELMORA_CORE_BASE_HELPERS_H_
#define PELMORA_CORE_BASE_HELPERS_H_

#include <atomic>
#include <chrono>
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
//
// A reading's steps take a fraction of a millisecond, with some tens of
// microseconds between them on the caller's thread alone, and a thread
// woken from its sleep starts some tens of microseconds late. So a helper
// that has run a step, and the caller waiting for the helpers, first watch
// for what they wait for, for up to kSpin (the hints "posted_" and
// "unfinished_"), and only then sleep. Everything else stays under the
// mutex as before: a hint seen only saves the sleep. The report and
// --stats on the 1 GB benchmark log on four cores take about a twentieth
// less.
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
      stopping_hint_.store(true, std::memory_order_relaxed);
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
      unfinished_.store(threads_.size(), std::memory_order_relaxed);
      ++step_;
      posted_.store(step_, std::memory_order_release);
    }
    wake_.notify_all();
  }

  // Waits until every helper has run the work started last; rethrows the
  // first failure among them.
  void finish() {
    spin_while(
        [this] { return unfinished_.load(std::memory_order_acquire) != 0; });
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
  static constexpr std::chrono::microseconds kSpin{25};

  // Waits while "waiting()" holds, for up to kSpin, without sleeping.
  template <typename Waiting>
  static void spin_while(Waiting waiting) {
    const auto end = std::chrono::steady_clock::now() + kSpin;
    while (waiting()) {
      for (int i = 0; i < 16; ++i) pause_briefly();
      if (std::chrono::steady_clock::now() > end) return;
    }
  }

  // Tells the core that the thread only waits, which spares the other
  // thread of the same core.
  static void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
  }

  void serve(size_t p) {
    uint64_t served = 0;
    for (;;) {
      const std::function<void(size_t)>* work;
      spin_while([this, served] {
        return posted_.load(std::memory_order_acquire) == served &&
               !stopping_hint_.load(std::memory_order_relaxed);
      });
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
      unfinished_.fetch_sub(1, std::memory_order_release);
      if (--running_ == 0) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  const std::function<void(size_t)>* work_ = nullptr;
  uint64_t step_ = 0;
  size_t running_ = 0;
  bool stopping_ = false;
  // Hints of step_, running_ and stopping_, read without the mutex.
  std::atomic<uint64_t> posted_{0};
  std::atomic<size_t> unfinished_{0};
  std::atomic<bool> stopping_hint_{false};
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace core

#endif  // PELMORA_CORE_BASE_HELPERS_H_
