/*
 * Runs posted tasks on a fixed set of workers that share one mutex-guarded FIFO queue. post
 * appends a task and wakes one worker. The destructor sets stopping_, wakes every worker and joins
 * them.
 */
#include "thread_pool.h"

#include "signal_stack.h"

namespace tav {

ThreadPool::ThreadPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> l(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadPool::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> l(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void ThreadPool::loop() {
  ensure_signal_stack();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> l(mutex_);
      wake_.wait(l, [this] { return stopping_ || !queue_.empty(); });
      // A worker returns only once the queue is empty, so tasks posted before shutdown still run.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

}  // namespace tav
