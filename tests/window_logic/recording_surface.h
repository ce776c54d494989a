// A window surface for the window's behaviour that records what the window would show, say
// and play.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "window_logic/main_window/main_frame.h"

namespace vellora::test {

struct RecordingSurface : FrameSurface {
  std::vector<std::pair<std::string, std::string>> lines;
  std::vector<std::string> said, replies, cues, statuses, calls;
  int heartbeats = 0;
  bool busy = false;
  bool timer = false;

  std::string append(const std::string& label, const std::string& text) override {
    lines.emplace_back(label, text);
    return text;
  }
  void rewrite(const std::string& label, const std::string& before, const std::string& after) override {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (it->first == label && it->second == before) {
        it->second = after;
        return;
      }
    }
  }
  void say(const std::string& text) override { said.push_back(text); }
  void announce_reply(const std::string& text) override { replies.push_back(text); }
  void play(const std::string& cue) override { cues.push_back(cue); }
  void play_heartbeat() override { ++heartbeats; }
  void play_heartbeat_full() override { ++full_heartbeats; }
  void play_full(const std::string& cue) override { cues.push_back(cue + " (full)"); }
  int full_heartbeats = 0;
  void set_status(const std::string& text) override { statuses.push_back(text); }
  void set_busy(bool b) override { busy = b; }
  void show_elapsed(std::optional<long> seconds) override { elapsed.push_back(seconds); }
  void start_activity_timer() override { timer = true; }
  void stop_activity_timer() override { timer = false; }
  void focus_response() override { calls.push_back("focus_response"); }
  void focus_message_box() override { calls.push_back("focus_message_box"); }
  void new_conversation() override { calls.push_back("new_conversation"); }
  void toggle_remote_control() override { calls.push_back("remote_control"); }
  void offer_config_free_restart() override { calls.push_back("offer_restart"); }
  void drop_engine() override { calls.push_back("drop_engine"); }
  void keep_draft(const std::string& text) override { drafts.push_back(text); }
  bool restart_claude(const std::optional<std::string>& session) override {
    restarts.push_back(session);
    return restart_works;
  }
  std::vector<std::string> drafts;
  std::vector<std::optional<std::string>> restarts;
  bool restart_works = true;
  void refresh_status_fields() override { ++refreshes; }
  void start_usage_fallback(std::function<void()> work, int ms) override {
    fallback = std::move(work);
    fallback_ms = ms;
  }
  int refreshes = 0;
  std::vector<std::optional<long>> elapsed;
  std::function<void()> fallback;
  int fallback_ms = 0;
};

}  // namespace vellora::test
