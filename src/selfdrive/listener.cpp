#include "selfdrive/listener.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>

#include "platform/uia_events.h"
#include "platform/workers.h"
#include "selfdrive/readings.h"
#include "selfdrive/uia_words.h"
#include "store/applog.h"
#include "text/text_units.h"

namespace vellora::selfdrive {

using Clock = std::chrono::steady_clock;

namespace {

constexpr auto REFRESH = std::chrono::seconds(2);
constexpr auto REGISTRATION_WAIT = std::chrono::seconds(5);
constexpr auto FIRST_TEXT = std::chrono::milliseconds(1000);
constexpr auto QUIET = std::chrono::milliseconds(400);
constexpr auto LONGEST_SETTLE = std::chrono::milliseconds(3000);

// White space folded to single spaces, trimmed, cut to HEARD_LONGEST characters.
std::string folded(const std::string& text) {
  std::u32string out = chat::to_utf32(single_spaced(text));
  if (out.size() > static_cast<std::size_t>(HEARD_LONGEST)) out.resize(HEARD_LONGEST);
  return chat::from_utf32(out);
}

}  // namespace

struct Listener::Shared {
  explicit Shared(platform::WindowHandle t) : target(t) {}

  platform::WindowHandle target;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> texts;
  Clock::time_point newest{};
  bool stop = false;
  bool ready = false;
  bool ended = false;

  std::mutex pids_mutex;
  std::set<unsigned long> pids;
  Clock::time_point pids_at{};

  void hear(const std::string& text) {
    const std::string line = folded(text);
    if (line.empty()) return;
    {
      std::lock_guard lock(mutex);
      if (!texts.empty() && texts.back() == line) return;
      texts.push_back(line);
      while (texts.size() > static_cast<std::size_t>(HEARD_HELD)) texts.pop_front();
      newest = Clock::now();
    }
    changed.notify_all();
  }

  bool is_targets(unsigned long pid) {
    std::lock_guard lock(pids_mutex);
    const auto now = Clock::now();
    if (pids_at == Clock::time_point{} || now - pids_at > REFRESH) {
      pids.clear();
      if (unsigned long own = platform::window_process_id(target)) pids.insert(own);
      for (platform::WindowHandle child : platform::child_windows(target)) {
        if (unsigned long p = platform::window_process_id(child)) pids.insert(p);
      }
      pids_at = now;
    }
    return pid != 0 && pids.count(pid) > 0;
  }
};

namespace {

void listen_on(const std::shared_ptr<Listener::Shared>& shared) {
  std::unique_ptr<platform::AnnouncementRegistration> registration;
  try {
    platform::AnnouncementHandlers handlers;
    std::weak_ptr<Listener::Shared> weak = shared;
    handlers.notification = [weak](platform::UiaElement& sender, const std::string& text) {
      auto s = weak.lock();
      if (!s) return;
      try {
        if (s->is_targets(static_cast<unsigned long>(sender.cached_process_id()))) s->hear(text);
      } catch (const std::exception& e) {
        log_line(std::string("announcements: notification not kept: ") + e.what());
      }
    };
    handlers.live_region = [weak](platform::UiaElement& sender) {
      auto s = weak.lock();
      if (!s) return;
      try {
        if (!s->is_targets(static_cast<unsigned long>(sender.cached_process_id()))) return;
        s->hear(region_text(sender, platform::UiaCondition::everything, HEARD_LONGEST, true));
      } catch (const std::exception& e) {
        log_line(std::string("announcements: live region not kept: ") + e.what());
      }
    };
    std::string failure;
    registration = platform::register_announcements(std::move(handlers), failure);
    std::string what;
    for (const std::string& w : registration->registered()) what += (what.empty() ? "" : ", ") + w;
    log_line("announcements: listening for " + (what.empty() ? std::string("nothing") : what) + " from window " +
             std::to_string(shared->target));
    if (!failure.empty()) log_line("announcements: could not listen: " + failure);
  } catch (const std::exception& e) {
    log_line(std::string("announcements: could not listen: ") + e.what());
  }
  std::unique_lock lock(shared->mutex);
  shared->ready = true;
  shared->changed.notify_all();
  shared->changed.wait(lock, [&] { return shared->stop; });
  lock.unlock();
  registration.reset();
  lock.lock();
  shared->ended = true;
  shared->changed.notify_all();
}

}  // namespace

Listener::Listener(platform::WindowHandle target) : shared_(std::make_shared<Shared>(target)) {}

Listener::~Listener() {
  if (started_ && !stopped_) stop();
}

void Listener::start() {
  if (started_) return;
  started_ = true;
  auto shared = shared_;
  platform::workers::start(
      "selfdrive-announcements", [shared] { listen_on(shared); }, platform::workers::Lasts::until_process_end);
  std::unique_lock lock(shared_->mutex);
  if (!shared_->changed.wait_for(lock, REGISTRATION_WAIT, [&] { return shared_->ready; })) {
    log_line("announcements: registration did not finish in time");
  }
}

void Listener::stop() {
  if (!started_ || stopped_) return;
  stopped_ = true;
  std::unique_lock lock(shared_->mutex);
  shared_->stop = true;
  shared_->changed.notify_all();
  shared_->changed.wait_for(lock, REGISTRATION_WAIT, [&] { return shared_->ended; });
}

std::vector<std::string> Listener::take() {
  std::lock_guard lock(shared_->mutex);
  std::vector<std::string> out(shared_->texts.begin(), shared_->texts.end());
  shared_->texts.clear();
  return out;
}

std::vector<std::string> Listener::take_settled() {
  const auto called = Clock::now();
  std::unique_lock lock(shared_->mutex);
  for (;;) {
    const auto end =
        shared_->texts.empty() ? called + FIRST_TEXT : std::min(shared_->newest + QUIET, called + LONGEST_SETTLE);
    if (Clock::now() >= end) break;
    shared_->changed.wait_until(lock, end);
  }
  std::vector<std::string> out(shared_->texts.begin(), shared_->texts.end());
  shared_->texts.clear();
  if (!out.empty()) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", std::chrono::duration<double>(Clock::now() - called).count());
    log_line("announcements: " + std::to_string(out.size()) + " settled after " + seconds + "s");
  }
  return out;
}

void Listener::hear(const std::string& text) { shared_->hear(text); }

bool Listener::is_targets(unsigned long pid) { return shared_->is_targets(pid); }

}  // namespace vellora::selfdrive
