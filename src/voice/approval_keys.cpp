#include "voice/approval_keys.h"

#include "platform/hot_keys.h"
#include "platform/input_hooks.h"

#include "voice/approval_policy.h"

namespace vellora::voice {
namespace {

constexpr std::array<unsigned, 3> LETTERS = {0x59, 0x4E, 0x41};  // Y, N, A
constexpr std::array<std::string_view, 3> ANSWERS = {YES, NO, ALWAYS};

constexpr unsigned VK_SHIFT_ = 0x10, VK_CONTROL_ = 0x11, VK_LSHIFT_ = 0xA0, VK_RSHIFT_ = 0xA1, VK_LCONTROL_ = 0xA2,
                   VK_RCONTROL_ = 0xA3, VK_LWIN_ = 0x5B, VK_RWIN_ = 0x5C;

enum Modifier { CONTROL = 0, SHIFT = 1, WINDOWS = 2 };

std::optional<Modifier> modifier_of(unsigned vk) {
  switch (vk) {
    case VK_CONTROL_:
    case VK_LCONTROL_:
    case VK_RCONTROL_: return CONTROL;
    case VK_SHIFT_:
    case VK_LSHIFT_:
    case VK_RSHIFT_: return SHIFT;
    case VK_LWIN_:
    case VK_RWIN_: return WINDOWS;
    default: return std::nullopt;
  }
}

bool injected(std::uint32_t flags) {
  return (flags & (platform::KEY_FLAG_INJECTED | platform::KEY_FLAG_LOWER_IL_INJECTED)) != 0;
}

}  // namespace

// What the hook has seen of the chord's keys: whether each modifier is down by the user's
// own hand, whether each letter is down, and how many of each letter's presses since the
// last one that was not the user's were the user's, with the chord held, and are not yet
// answered. The hook and the hot keys run on threads of their own, so a second press can
// reach the hook before the first one's hot key is served: each hot key takes one press.
struct ApprovalKeys::State {
  std::function<void(std::string_view)> on_answer;
  std::array<std::atomic<bool>, 3> modifier_down{};
  std::array<std::atomic<bool>, 3> letter_down{};
  std::array<std::atomic<int>, 3> presses_by_hand{};
};

ApprovalKeys::ApprovalKeys(std::function<void(std::string_view)> on_answer) : state_(std::make_shared<State>()) {
  state_->on_answer = std::move(on_answer);
}

ApprovalKeys::~ApprovalKeys() { stop(); }

std::optional<std::string> ApprovalKeys::start() {
  stop();
  hooks_ = platform::make_input_hooks("voice-approval-hook");
  platform::HookHandlers handlers;
  handlers.key = [state = state_](const platform::KeyEvent& e) {
    if (const auto m = modifier_of(e.vk)) {
      // An injected press never counts as held; any release lets go.
      if (!e.down) {
        state->modifier_down[*m] = false;
      } else if (!injected(e.flags)) {
        state->modifier_down[*m] = true;
      }
      return false;
    }
    for (std::size_t i = 0; i < LETTERS.size(); ++i) {
      if (e.vk != LETTERS[i]) continue;
      if (!e.down) {
        state->letter_down[i] = false;
        continue;
      }
      // Judged as the letter goes down (its auto-repeat is not a press): by hand, with the
      // whole chord held by hand. Any other press takes back what was not yet answered.
      if (state->letter_down[i].exchange(true)) continue;
      if (!injected(e.flags) && state->modifier_down[CONTROL] && state->modifier_down[SHIFT] &&
          state->modifier_down[WINDOWS]) {
        ++state->presses_by_hand[i];
      } else {
        state->presses_by_hand[i] = 0;
      }
    }
    return false;
  };
  if (!hooks_->start(true, handlers)) {
    hooks_.reset();
    return "the keyboard could not be watched";
  }
  keys_ = platform::make_hot_key_thread("voice-approval-keys");
  std::vector<platform::HotKeyBinding> bindings;
  const unsigned chord =
      platform::HOT_KEY_CONTROL | platform::HOT_KEY_WINDOWS | platform::HOT_KEY_SHIFT | platform::HOT_KEY_NO_REPEAT;
  for (std::size_t i = 0; i < LETTERS.size(); ++i) bindings.push_back({static_cast<int>(i) + 1, chord, LETTERS[i]});
  const std::vector<int> refused = keys_->start(bindings, [state = state_](int id) {
    const auto i = static_cast<std::size_t>(id - 1);
    if (i >= LETTERS.size()) return;
    int waiting = state->presses_by_hand[i].load();
    while (waiting > 0 && !state->presses_by_hand[i].compare_exchange_weak(waiting, waiting - 1)) {
    }
    if (waiting > 0) state->on_answer(ANSWERS[i]);
  });
  if (!refused.empty()) {
    std::string names;
    for (const int id : refused) {
      if (!names.empty()) names += "; ";
      names += KEY_NAMES[static_cast<std::size_t>(id - 1)];
    }
    keys_->stop();
    keys_.reset();
    hooks_->stop();
    hooks_.reset();
    return "held by another program: " + names;
  }
  return std::nullopt;
}

void ApprovalKeys::stop() {
  if (keys_) keys_->stop();
  keys_.reset();
  if (hooks_) hooks_->stop();
  hooks_.reset();
  for (auto& m : state_->modifier_down) m = false;
  for (auto& l : state_->letter_down) l = false;
  for (auto& p : state_->presses_by_hand) p = 0;
}

}  // namespace vellora::voice
