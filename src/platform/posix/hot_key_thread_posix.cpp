#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "platform/hot_key_loop.h"
#include "platform/posix/simulated_hot_keys.h"
#include "platform/workers.h"

namespace vellora::platform {

namespace {

using Chord = std::pair<unsigned, unsigned>;

// A set's loop: the presses waiting for it, and whether it should end.
struct Loop : HotKeyLoop {
  std::deque<int> presses;
  bool quit = false;
  bool refused = false;
};

struct Registry {
  std::mutex mutex;
  std::set<Chord> elsewhere;
  std::map<Chord, std::pair<std::shared_ptr<Loop>, int>> held;
};

Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

Chord chord_of(const HotKeyBinding& key) { return {key.modifiers & ~HOT_KEY_NO_REPEAT, key.virtual_key}; }

class SimulatedHotKeyThread final : public HotKeyThreadOver<Loop> {
 public:
  using HotKeyThreadOver::HotKeyThreadOver;
  ~SimulatedHotKeyThread() override { stop(); }

  std::vector<int> start(const std::vector<HotKeyBinding>& keys, std::function<void(int)> on_press) override {
    auto refused = std::make_shared<std::vector<int>>();
    loop_ = std::make_shared<Loop>();
    workers::start(name_, [loop = loop_, keys, on_press = std::move(on_press), refused] {
      std::vector<Chord> mine;
      {
        std::lock_guard lock(registry().mutex);
        for (const HotKeyBinding& key : keys) {
          const Chord chord = chord_of(key);
          if (registry().elsewhere.count(chord) || registry().held.count(chord)) {
            refused->push_back(key.id);
          } else {
            registry().held[chord] = {loop, key.id};
            mine.push_back(chord);
          }
        }
        if (!refused->empty()) {
          for (const Chord& chord : mine) registry().held.erase(chord);
          mine.clear();
        }
      }
      std::unique_lock lock(loop->mutex);
      loop->refused = !refused->empty();
      loop->ready = true;
      loop->changed.notify_all();
      while (refused->empty()) {
        loop->changed.wait(lock, [&] { return loop->quit || !loop->presses.empty(); });
        if (loop->quit) break;
        const int id = loop->presses.front();
        loop->presses.pop_front();
        lock.unlock();
        on_press(id);
        lock.lock();
      }
      lock.unlock();
      {
        std::lock_guard held(registry().mutex);
        for (const Chord& chord : mine) registry().held.erase(chord);
      }
      lock.lock();
      loop->ended = true;
      loop->changed.notify_all();
    });
    wait_ready();
    return *refused;
  }

  unsigned long refusal_error() const override {
    if (!loop_) return 0;
    std::lock_guard lock(loop_->mutex);
    return loop_->refused ? HOT_KEY_TAKEN : 0;
  }

 private:
  void ask_to_end(std::unique_lock<std::mutex>&) override {
    loop_->quit = true;
    loop_->changed.notify_all();
  }
};

}  // namespace

std::unique_ptr<HotKeyThread> make_hot_key_thread(std::string name) {
  return std::make_unique<SimulatedHotKeyThread>(std::move(name));
}

namespace simulated {

void hold_hot_key_elsewhere(unsigned modifiers, unsigned virtual_key, bool held) {
  std::lock_guard lock(registry().mutex);
  if (held) {
    registry().elsewhere.insert({modifiers & ~HOT_KEY_NO_REPEAT, virtual_key});
  } else {
    registry().elsewhere.erase({modifiers & ~HOT_KEY_NO_REPEAT, virtual_key});
  }
}

bool press_hot_key(unsigned modifiers, unsigned virtual_key) {
  std::shared_ptr<Loop> loop;
  int id = 0;
  {
    std::lock_guard lock(registry().mutex);
    auto it = registry().held.find({modifiers & ~HOT_KEY_NO_REPEAT, virtual_key});
    if (it == registry().held.end()) return false;
    loop = it->second.first;
    id = it->second.second;
  }
  std::lock_guard lock(loop->mutex);
  loop->presses.push_back(id);
  loop->changed.notify_all();
  return true;
}

int hot_keys_held() {
  std::lock_guard lock(registry().mutex);
  return static_cast<int>(registry().held.size());
}

}  // namespace simulated

}  // namespace vellora::platform
