#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "platform/posix/simulated_raw_keys.h"
#include "platform/posix/watch_loop.h"
#include "platform/raw_keys.h"
#include "platform/workers.h"

namespace vellora::platform {

namespace {

// One raw record: the key, its direction, and whether a device sent it.
struct Record {
  unsigned virtual_key = 0;
  bool down = false;
  bool from_device = true;
};

struct Loop : WatchLoop {
  std::deque<Record> records;
  bool handling = false;
};

struct Keyboard {
  std::mutex mutex;
  std::set<std::shared_ptr<Loop>> watching;
  unsigned long refusal = 0;
};

Keyboard& keyboard() {
  static Keyboard* instance = new Keyboard;
  return *instance;
}

class SimulatedRawKeyWatch final : public RawKeyWatch {
 public:
  explicit SimulatedRawKeyWatch(std::string name) : name_(std::move(name)) {}
  ~SimulatedRawKeyWatch() override { stop(); }

  std::optional<unsigned long> start(std::function<void(unsigned, bool)> on_key) override {
    {
      std::lock_guard lock(keyboard().mutex);
      if (keyboard().refusal != 0) return keyboard().refusal;
    }
    loop_ = std::make_shared<Loop>();
    {
      std::lock_guard lock(keyboard().mutex);
      keyboard().watching.insert(loop_);
    }
    workers::start(
        name_,
        [loop = loop_, on_key = std::move(on_key)] {
          std::unique_lock lock(loop->mutex);
          for (;;) {
            loop->changed.wait(lock, [&] { return loop->quit || !loop->records.empty(); });
            if (loop->quit) break;
            const Record record = loop->records.front();
            loop->records.pop_front();
            // As the system's reader does: a record with no device was injected by software.
            if (!record.from_device) {
              loop->changed.notify_all();
              continue;
            }
            loop->handling = true;
            lock.unlock();
            on_key(record.virtual_key, record.down);
            lock.lock();
            loop->handling = false;
            loop->changed.notify_all();
          }
          lock.unlock();
          {
            std::lock_guard watching(keyboard().mutex);
            keyboard().watching.erase(loop);
          }
          loop->report_ended();
        },
        // It waits on the keyboard, so it never holds up the process's end.
        workers::Lasts::until_process_end);
    return std::nullopt;
  }

  bool stop() override { return !loop_ || loop_->stop(); }

 private:
  std::string name_;
  std::shared_ptr<Loop> loop_;
};

}  // namespace

std::unique_ptr<RawKeyWatch> make_raw_key_watch(std::string name) {
  return std::make_unique<SimulatedRawKeyWatch>(std::move(name));
}

namespace simulated {

int raw_key(unsigned virtual_key, bool down, bool injected) {
  std::lock_guard lock(keyboard().mutex);
  for (const auto& loop : keyboard().watching) {
    std::lock_guard queue(loop->mutex);
    if (loop->quit) continue;
    loop->records.push_back({virtual_key, down, !injected});
    loop->changed.notify_all();
  }
  return static_cast<int>(keyboard().watching.size());
}

void refuse_raw_keys(unsigned long error) {
  std::lock_guard lock(keyboard().mutex);
  keyboard().refusal = error;
}

bool raw_keys_handled(std::chrono::milliseconds bound) {
  std::vector<std::shared_ptr<Loop>> loops;
  {
    std::lock_guard lock(keyboard().mutex);
    loops.assign(keyboard().watching.begin(), keyboard().watching.end());
  }
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (const auto& loop : loops) {
    std::unique_lock lock(loop->mutex);
    if (!loop->changed.wait_until(lock, deadline,
                                  [&] { return loop->ended || (loop->records.empty() && !loop->handling); })) {
      return false;
    }
  }
  return true;
}

int raw_key_watches() {
  std::lock_guard lock(keyboard().mutex);
  return static_cast<int>(keyboard().watching.size());
}

}  // namespace simulated

}  // namespace vellora::platform
