#include "services/ai_requests.h"

#include "signal_stack.h"

#include <system_error>
#include <thread>

namespace tav {

AppError cancelled_error() {
  return AppError{ErrorCode::E_TIMEOUT, "Đã huỷ yêu cầu AI", true, {}}.with_bool("cancelled", true);
}

Result<CancelFlag> CancelRegistry::add(std::string_view id) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  TAV_ASSIGN(auto entries, entries_.lock(AppError{ErrorCode::E_BUSY, "Sổ huỷ đang bận", true, {}}));
  entries->insert_or_assign(std::string(id), flag);
  return flag;
}

bool CancelRegistry::cancel(std::string_view id) {
  auto entries = entries_.lock(AppError{ErrorCode::E_BUSY, "", true, {}});
  if (!entries) return false;
  auto it = (*entries)->find(id);
  if (it == (*entries)->end()) return false;
  it->second->store(true);
  return true;
}

void CancelRegistry::finish(std::string_view id, const CancelFlag& flag) {
  auto entries = entries_.lock(AppError{ErrorCode::E_BUSY, "", true, {}});
  if (!entries) return;
  auto it = (*entries)->find(id);
  if (it != (*entries)->end() && it->second == flag) (*entries)->erase(it);
}

AiWorkers::AiWorkers() : shared_(std::make_shared<Shared>()) {}

AiWorkers::~AiWorkers() { stop_all(std::chrono::seconds(3)); }

bool AiWorkers::start(CancelFlag flag, std::function<void()> work) {
  {
    std::lock_guard<std::mutex> l(shared_->mutex);
    if (shared_->stopping) return false;
    shared_->running.insert(flag);
  }
  auto forget = [shared = shared_, flag] {
    std::lock_guard<std::mutex> l(shared->mutex);
    shared->running.erase(shared->running.find(flag));
    shared->ended.notify_all();
  };
  try {
    std::thread([work = std::move(work), forget] {
      ensure_signal_stack();
      work();
      forget();
    }).detach();
  } catch (const std::system_error&) {  // no thread could be made
    forget();
    return false;
  }
  return true;
}

void AiWorkers::stop_all(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> l(shared_->mutex);
  shared_->stopping = true;
  for (const CancelFlag& flag : shared_->running) flag->store(true);
  shared_->ended.wait_for(l, limit, [&] { return shared_->running.empty(); });
}

}  // namespace tav
