// Live AI requests: the cancel flag each request shares between its waiting
// side and its worker, the registry that finds a flag by request id, and the
// threads the workers run on. A worker runs on a thread of its own and owns
// copies of everything it uses, so a waiting side may abandon it (after a
// cancel or when its wait runs out) and the worker ends on its own once it
// sees its flag.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "error.h"
#include "sync.h"

namespace tav {

// Goes from false to true once (cancel, wait budget exceeded, or shutdown)
// and is never reset; read and written with sequentially consistent order.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// E_TIMEOUT, retryable, "Đã huỷ yêu cầu AI", detail cancelled = true.
AppError cancelled_error();

// Request id → the flag of the live request registered under it. Thread-safe;
// the lock is held only for the map operation.
class CancelRegistry {
 public:
  // A new flag under `id`, replacing (without setting) an older request's
  // entry of the same id. E_BUSY "Sổ huỷ đang bận" when the lock is poisoned.
  Result<CancelFlag> add(std::string_view id);
  // Sets the flag registered under `id`; false when there is none (or the
  // lock is poisoned). The entry stays until `finish`.
  bool cancel(std::string_view id);
  // Removes `id` only while it still holds `flag`: an older request that
  // shared the id never removes a newer request's entry.
  void finish(std::string_view id, const CancelFlag& flag);

 private:
  PoisonLock<std::map<std::string, CancelFlag, std::less<>>> entries_;
};

// The threads of the AI workers.
class AiWorkers {
 public:
  AiWorkers();
  // Stops every worker, waiting for them at most 3 s.
  ~AiWorkers();
  AiWorkers(const AiWorkers&) = delete;
  AiWorkers& operator=(const AiWorkers&) = delete;

  // Runs `work` (which must not throw) on a new thread of its own that
  // `stop_all` can reach through `flag`. False, running nothing, once
  // stopping has begun or when no thread can be made.
  bool start(CancelFlag flag, std::function<void()> work);
  // Refuses new work, sets the flag of every running worker and waits up to
  // `limit` for them to end.
  void stop_all(std::chrono::milliseconds limit);

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable ended;
    std::multiset<CancelFlag> running;  // guarded by mutex
    bool stopping = false;              // guarded by mutex
  };
  // Shared with the threads, which may outlive this object.
  std::shared_ptr<Shared> shared_;
};

}  // namespace tav
