// A mutex-protected value that becomes poisoned when a holder unwinds by an
// exception: later users are refused with the lock's own E_BUSY error, and the
// value is never touched again.
#pragma once

#include <exception>
#include <mutex>
#include <utility>

#include "error.h"

namespace tav {

template <class T>
class PoisonLock {
 public:
  template <class... Args>
  explicit PoisonLock(Args&&... args) : value_(std::forward<Args>(args)...) {}

  class Guard {
   public:
    Guard(Guard&& o) noexcept
        : owner_(std::exchange(o.owner_, nullptr)), lock_(std::move(o.lock_)),
          exceptions_(o.exceptions_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class PoisonLock;
    Guard(PoisonLock* owner, std::unique_lock<std::mutex> lock)
        : owner_(owner), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}
    PoisonLock* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // Takes the lock; a poisoned lock answers `busy` instead.
  Result<Guard> lock(const AppError& busy) {
    std::unique_lock<std::mutex> l(mutex_);
    if (poisoned_) return fail(busy);
    return Guard(this, std::move(l));
  }

  bool poisoned() const {
    std::lock_guard<std::mutex> l(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  T value_;                // guarded by mutex_
};

}  // namespace tav
