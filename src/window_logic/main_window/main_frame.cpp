#include "window_logic/main_window/main_frame.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "conversation/prompt.h"
#include "conversation/saved_sessions.h"
#include "conversation/turn_end.h"
#include "platform/environment.h"
#include "platform/shell.h"
#include "projects/project_tools.h"
#include "store/setting.h"
#include "text/json_fields.h"
#include "text/text_case.h"
#include "text/text_trim.h"
#include "voice/voice_defaults.h"
#include "window_logic/background/voice_turns.h"
#include "window_logic/main_window/history_load.h"
#include "window_logic/main_window/model_menus.h"
#include "window_logic/main_window/remote_control.h"
#include "window_logic/updates/claude_updates.h"

namespace vellora {
namespace {

using Json = nlohmann::json;

// The kinds only the window's listeners act on; every other kind is named where it is
// handled, so a kind added to the catalogue and handled nowhere does not compile.
struct LeftToListeners {
  void operator()(const engine::ev::Models&) const {}
  void operator()(const engine::ev::Model&) const {}
  void operator()(const engine::ev::PermissionMode&) const {}
  void operator()(const engine::ev::Prompt&) const {}
  void operator()(const engine::ev::Task&) const {}
  void operator()(const engine::ev::TaskAction&) const {}
  void operator()(const engine::ev::Rewind&) const {}
  void operator()(const engine::ev::FileSuggestions&) const {}
  void operator()(const engine::ev::RemoteControl&) const {}
};

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string turn_problem_line(const std::string& sentence, const std::vector<std::string>& errors) {
  std::string line = sentence;
  for (std::size_t i = 0; i < errors.size(); ++i) line += (i == 0 ? " Details: " : "; ") + errors[i];
  return line;
}

std::string state_word(const engine::Controls* engine) { return engine && engine->is_busy() ? "Working" : "Ready"; }

FrameLogic::FrameLogic(FrameSurface& surface)
    : open_address(platform::open_address), clock(steady_seconds), surface_(surface) {}

void FrameLogic::set_engine(engine::Controls* engine) {
  engine_ = engine;
  if (engine) claude_missing = false;
}

void FrameLogic::set_filter(EventFilter* filter) {
  filter_ = filter;
  if (filter_) filter_->attach(*this);
}

bool FrameLogic::can_send_now() const {
  return engine_ != nullptr && !(filter_ && filter_->holds_prompts()) && !claude_ended_;
}

std::string FrameLogic::idle_state() const { return claude_ended_ ? NOT_RUNNING_STATE : "Ready"; }

bool FrameLogic::really_send(const std::string& shown, const std::string& sent) {
  if (!engine_ || !engine_->send(sent.empty() ? shown : sent)) return false;
  surface_.append(chat::Who::you, shown);
  has_conversation_ = true;
  return true;
}

void FrameLogic::on_send(const std::string& raw) {
  const std::string text = trim_white_space(raw);
  if (text.empty()) return;
  const std::string command = ascii_lower(text);
  if (command == "/remote-control" || command == "/rc") {
    surface_.toggle_remote_control();
    return;
  }
  if (command == "/clear" || command == "/new") {
    surface_.new_conversation();
    return;
  }
  if (claude_missing && !engine_) {
    surface_.keep_draft(text);
    surface_.set_status("Claude Code is not installed");
    surface_.say(
        "Claude Code is not installed, so the message could not be sent. It is kept in the message box. "
        "To install Claude Code, choose " +
        std::string(CHECK_ITEM) + " from the Claude menu.");
    return;
  }
  if (claude_ended_ && engine_ && !(filter_ && filter_->holds_prompts())) {
    send_after_end(text);
    return;
  }
  if (can_send_now()) {
    const bool busy = engine_->is_busy();
    if (really_send(text, text)) {
      if (busy) {
        surface_.set_status("Working");
        surface_.say("Message sent. Claude will answer it in this reply.");
      }
      return;
    }
  }
  queue_.emplace_back(text, text);
  if (queue_.size() == 1) {
    surface_.say("Message queued. It will be sent when Claude is ready.");
  } else {
    surface_.say("Message queued. " + std::to_string(queue_.size()) + " messages waiting.");
  }
}

void FrameLogic::send_after_end(const std::string& text) {
  queue_.emplace_back(text, text);
  if (restarting_) {
    surface_.say("Message queued. It will be sent when Claude is ready.");
    return;
  }
  if (!surface_.restart_claude(session_id_)) {
    queue_.pop_back();
    surface_.keep_draft(text);
    surface_.say("Claude Code has stopped and cannot be started again now. Your message is kept in the message box.");
    return;
  }
  restarting_ = true;
  surface_.set_status("Starting Claude...");
  surface_.say(session_id_ ? "Claude Code had stopped, so it is starting again in this conversation. Your message "
                             "will be sent when it is ready."
                           : "Claude Code had stopped, so it is starting again. Your message will be sent when it "
                             "is ready.");
}

void FrameLogic::send_spoken(const std::string& text, bool after_turn) {
  const std::string sent = voice::wrap(text);
  if (!after_turn && can_send_now() && really_send(text, sent)) return;
  queue_.emplace_back(text, sent);
  if (after_turn) return;
  // Said in the Assistant's own voice: nobody may be looking at the screen.
  if (voice_) {
    voice_->say(SPOKEN_QUEUED);
  } else {
    surface_.say(SPOKEN_QUEUED);
  }
}

void FrameLogic::drain_send_queue() {
  while (!queue_.empty() && can_send_now()) {
    const auto& [shown, sent] = queue_.front();
    if (!really_send(shown, sent)) return;  // a refusal ends the drain at once
    queue_.pop_front();
  }
}

void FrameLogic::on_stop() {
  // With no turn running the engine ignores an interrupt and no turn end follows to put the
  // state field back, so there is nothing to do or say.
  if (!engine_ || !engine_->is_busy()) return;
  engine_->interrupt();
  if (!queue_.empty()) {
    const auto n = queue_.size();
    surface_.say("Stopping. " + std::to_string(n) + " queued " + (n == 1 ? "message" : "messages") +
                 " will be sent next.");
  } else {
    surface_.set_status("Stopping...");
  }
}

bool FrameLogic::conversation_in_progress() const {
  return has_conversation_ || (engine_ && engine_->is_busy()) || !queue_.empty();
}

void FrameLogic::restart_conversation(const std::optional<std::string>& resumed) {
  got_reply_ = false;
  reply_parts_.clear();
  has_conversation_ = resumed.has_value();
  session_id_ = resumed;
  claude_ended_ = false;
  restarting_ = false;
}

bool FrameLogic::stop_by_voice() {
  surface_.play_full("voice_cancel");
  if (!engine_ || !engine_->is_busy()) return false;
  on_stop();
  return true;
}

void FrameLogic::on_activity_tick() {
  if (!turn_start_) return;
  const double t = clock();
  const double elapsed = t - *turn_start_;
  surface_.show_elapsed(static_cast<long>(elapsed));
  // A spoken turn ticks at full volume, sooner and more often, so that someone waiting
  // without a screen knows it is still at work; not while a question waits for its answer.
  const bool spoken = voice_ && voice_->active();
  if (spoken && voice_->approvals().pending()) return;
  const int delay = spoken ? voice::BLIP_DELAY : HEARTBEAT_DELAY;
  const int every = spoken ? voice::BLIP_EVERY : HEARTBEAT_EVERY;
  if (static_cast<long>(elapsed) >= delay && t - last_heartbeat_ >= every) {
    last_heartbeat_ = t;
    if (spoken) {
      surface_.play_heartbeat_full();
    } else {
      surface_.play_heartbeat();
    }
  }
}

void FrameLogic::on_busy(bool busy) {
  surface_.set_busy(busy);
  if (busy) {
    got_reply_ = false;
    reply_parts_.clear();
    surface_.play("working");
    const double t = clock();
    turn_start_ = t;
    last_heartbeat_ = t;
    surface_.show_elapsed(0);
    surface_.start_activity_timer();
  } else {
    surface_.stop_activity_timer();
    turn_start_.reset();
    surface_.show_elapsed(std::nullopt);
    if (engine_) engine_->request_context_usage(CONTEXT_FOR_STATUS);
    drain_send_queue();
  }
}

void FrameLogic::on_assistant_text(const engine::ev::AssistantText& e) {
  const std::string& text = e.text;
  const bool idle = e.idle;
  got_reply_ = true;
  reply_parts_.push_back(text);
  const std::string spoken = surface_.append(idle ? chat::Who::claude_bg : chat::Who::claude, text);
  // A spoken turn's reply is said sentence by sentence in the Assistant's voice instead.
  const bool voiced = voice_ && voice_->active() && !idle;
  if (speak_responses) {
    surface_.play("reply");
    if (!voiced) surface_.announce_reply(idle ? "Background update: " + spoken : spoken);
  } else if (idle) {
    surface_.play("reply");
  }
}

void FrameLogic::on_thinking(const engine::ev::Thinking& e) {
  const std::string& text = e.text;
  const bool idle = e.idle;
  got_reply_ = true;
  const std::string spoken = surface_.append(idle ? chat::Who::thinking_bg : chat::Who::thinking, text);
  const bool visible = !responses_only || show_thinking;
  if (speak_responses && visible) {
    surface_.announce_reply((idle ? "Background thinking: " : "Thinking: ") + spoken);
  }
}

void FrameLogic::on_system(const engine::ev::System& e) {
  const std::string& subtype = e.subtype;
  if (subtype == "init") {
    if (!e.session_id.empty()) session_id_ = e.session_id;
    return;
  }
  if (subtype == "api_retry") {
    on_retry(e);
    return;
  }
  if (subtype.find("compact") != std::string::npos) {
    const std::string& trigger = e.compact_trigger;
    const std::string who =
        trigger == "manual" ? "You compacted the conversation" : "The conversation was automatically compacted";
    const std::string sentence = who + " to free up space. Your visible history here is unchanged.";
    got_reply_ = true;
    surface_.append(chat::Who::system, sentence);
    if (speak_responses) surface_.say(sentence);
  }
}

void FrameLogic::on_turn_complete(const engine::ev::Result& e) {
  surface_.set_status(idle_state());
  if (!e.solicited) return;
  // A spoken turn's end is said in the Assistant's voice, and the window says nothing of
  // its own: nobody would hear it.
  if (voice_ && voice_->active()) {
    if (!got_reply_ && !is_white_space(e.text) && !turn_end::explain(e.reason, e.is_error, e.api_status) &&
        !turn_end::stopped(e.reason)) {
      on_assistant_text(engine::ev::AssistantText{e.text, false});
    }
  }
  if (voice_ && voice_->on_turn_complete(e, got_reply_)) return;
  const std::optional<std::string>& reason = e.reason;
  if (auto sentence = turn_end::explain(reason, e.is_error, e.api_status)) {
    surface_.play("error");
    surface_.append(chat::Who::system, turn_problem_line(*sentence, e.errors));
    surface_.say(*sentence);
    surface_.set_status("Turn stopped, see conversation");
    return;
  }
  if (turn_end::stopped(reason)) {
    surface_.say("Stopped.");
    return;
  }
  if (!got_reply_ && !is_white_space(e.text)) {
    // The reply's own records could not be read; the turn's closing record carries its text.
    on_assistant_text(engine::ev::AssistantText{e.text, false});
  }
  if (!got_reply_) {
    surface_.play("reply");
    if (speak_responses) surface_.say("Done. Nothing to show for that.");
    return;
  }
  if (speak_responses) return;
  surface_.play("reply");
  surface_.focus_response();
}

void FrameLogic::on_retry(const engine::ev::System& e) {
  // Claude Code retries a failing request for minutes: the user hears why, no more often
  // than the heartbeat.
  const double t = clock();
  if (t - last_retry_notice_ < HEARTBEAT_EVERY) return;
  last_retry_notice_ = t;
  std::string why;
  if (e.error_status == 529 || e.error.find("overloaded") != std::string::npos) {
    why = "Claude's service is overloaded.";
  } else if (e.error_status == 429 || e.error.find("rate_limit") != std::string::npos) {
    why = "Claude's service is limiting requests.";
  } else if (e.error_status) {
    why = "Claude's service answered with an error (status " + std::to_string(*e.error_status) + ").";
  } else {
    why = "Claude could not reach its service.";
  }
  std::string sentence = why + " Claude is trying again";
  if (e.attempt && e.max_retries) {
    sentence += " (attempt " + std::to_string(*e.attempt) + " of " + std::to_string(*e.max_retries) + ")";
  } else if (e.attempt) {
    sentence += " (attempt " + std::to_string(*e.attempt) + ")";
  }
  sentence += ".";
  surface_.append(chat::Who::system, sentence);
  surface_.say(sentence);
}

void FrameLogic::on_error(const engine::ev::Error& e) {
  surface_.play("error");
  surface_.append(chat::Who::error, e.text);
  if (!e.ended) {
    surface_.say(e.text);
    surface_.set_status("Error, see conversation");
    return;
  }
  const bool again = restarting_;
  claude_ended_ = true;
  restarting_ = false;
  // A welcome held for `ready` is said first: nothing else would say it now.
  speak_held_welcome(false);
  std::string next;
  if (again) {
    std::string kept;
    for (const auto& [shown, sent] : queue_) kept += (kept.empty() ? "" : "\n") + shown;
    queue_.clear();
    if (!kept.empty()) surface_.keep_draft(kept);
    next = std::string("Claude Code stopped again as it started.") +
           (kept.empty() ? "" : " Your message is back in the message box.") +
           " Try sending it again in a while. If it keeps stopping, choose Claude Code installation report"
           " from the Claude menu to see how Claude Code is installed, or type /new for a fresh conversation.";
  } else {
    next = session_id_ ? "Your next message starts Claude Code again in this conversation."
                       : "Your next message starts Claude Code again.";
  }
  surface_.append(chat::Who::system, next);
  surface_.say(e.text + " " + next);
  surface_.set_status(NOT_RUNNING_STATE);
}

void FrameLogic::report_shim(const std::string& path) {
  if (engine_) {
    surface_.drop_engine();
    engine_ = nullptr;
  }
  if (shim_report_made_) return;
  shim_report_made_ = true;
  const std::string text =
      "Claude Code is installed on this PC, but Vellora could not find the actual program file to "
      "talk to.\n\nWhat is on the system path is a small wrapper script:\n    " +
      path +
      "\n\nOne-off commands work through that wrapper, which is why signing in succeeded, but a live "
      "conversation cannot pass through it.\n\nRunning 'claude doctor' in a terminal will show where "
      "Claude Code really lives. If it reports no path, reinstalling Claude Code from "
      "https://claude.ai/install.ps1 will fix it for good, and your existing copy can stay where it is.";
  surface_.append("Cannot reach Claude Code", text);
  surface_.say(text);
  surface_.focus_message_box();
}

void FrameLogic::apply_event(const engine::Event& event) {
  if (filter_ && filter_->hold(event)) return;
  pass_on(event);
}

void FrameLogic::pass_on(const engine::Event& event) {
  apply_own(event);
  for (EventListener* listener : listeners_) listener->on_event(event);
  // The held welcome names the model as the list, just taken by the listeners, resolves it,
  // and the conversation shows the text that will be spoken.
  if (held_welcome_ && std::holds_alternative<engine::ev::Models>(event)) {
    fill_model_facts(held_facts_);
    std::string text = welcome_text(held_facts_);
    if (text != *held_welcome_) surface_.rewrite(std::string(chat::label_of(chat::Who::system)), *held_welcome_, text);
    held_welcome_ = std::move(text);
  }
}

void FrameLogic::apply_own(const engine::Event& event) {
  namespace ev = engine::ev;
  std::visit(engine::overloaded{
                 [&](const ev::Ready&) {
                   resume_trace::finished(resume_trace::Half::ready, "the CLI reports ready");
                   if (restarting_) surface_.say("Claude Code is running again.");
                   claude_ended_ = false;
                   restarting_ = false;
                   surface_.set_status("Ready");
                   if (engine_) engine_->request_context_usage(CONTEXT_FOR_STATUS);
                   if (!onboarding_under_way) speak_held_welcome(true);
                   drain_send_queue();
                 },
                 [&](const ev::Status& e) { surface_.set_status(e.text == "Ready" ? idle_state() : e.text); },
                 [&](const ev::Busy& e) { on_busy(e.on); },
                 [&](const ev::AssistantText& e) { on_assistant_text(e); },
                 [&](const ev::Thinking& e) { on_thinking(e); },
                 [&](const ev::ToolUse& e) {
                   got_reply_ = true;
                   surface_.append(e.idle ? chat::Who::tool_bg : chat::Who::tool, "Requesting " + e.name + " tool.");
                 },
                 [&](const ev::ToolResult& e) {
                   const std::string text = stringify_tool_result(e.content, e.is_error);
                   if (!text.empty())
                     surface_.append(e.idle ? chat::Who::tool_result_bg : chat::Who::tool_result, text);
                 },
                 [&](const ev::System& e) { on_system(e); },
                 [&](const ev::RemotePrompt& e) {
                   if (e.text.empty()) return;
                   has_conversation_ = true;
                   const std::string spoken = surface_.append(chat::Who::you_remotely, e.text);
                   if (speak_responses) surface_.announce_reply("Remote message: " + spoken);
                 },
                 [&](const ev::PermissionModeRefused&) { surface_.play("error"); },
                 [&](const ev::RateLimit& e) { note_plan_usage(e.usage); },
                 [&](const ev::ContextUsage& e) {
                   note_context(e.percent ? Json(*e.percent) : Json());
                   if (e.token.is_number_integer()) speak_usage(e.token.get<long>(), e.percent);
                 },
                 [&](const ev::Result& e) { on_turn_complete(e); },
                 [&](const ev::Error& e) { on_error(e); },
                 [&](const ev::StartupTimeout&) {
                   if (config_offer_made_ || onboarding_under_way) return;
                   config_offer_made_ = true;
                   surface_.offer_config_free_restart();
                 },
                 [&](const ev::CliShimBlocked& e) { report_shim(e.path); },
                 // Streamed reply text is asked for only in the Assistant, whose voice speaks it;
                 // every window shows the whole block when its AssistantText comes.
                 [&](const ev::TextDelta&) {},
                 [&](const ev::TextBlockEnd&) {},
                 LeftToListeners{},
             },
             event);
}

// Status bar and usage

void FrameLogic::show_state() { surface_.set_status(engine_ && engine_->is_busy() ? "Working" : idle_state()); }

std::string FrameLogic::mode_field() const { return models_ ? models_->mode_field_text() : std::string(); }

std::string FrameLogic::usage_field() const { return plan_usage::brief(plan_, context_percent_); }

std::string FrameLogic::model_field() const { return models_ ? models_->model_field_text() : std::string(); }

void FrameLogic::note_plan_usage(const std::optional<plan_usage::Snapshot>& snap) {
  if (!snap) return;
  auto sentence = plan_usage::alert(plan_, *snap);
  plan_ = std::move(snap);
  surface_.refresh_status_fields();
  if (!sentence) return;
  surface_.append(chat::Who::system, *sentence);
  surface_.say(*sentence);
}

void FrameLogic::note_context(const Json& percent) {
  // An answer without a figure tells nothing new: the last figure stays.
  if (!percent.is_number()) return;
  const double value = percent.get<double>();
  if (context_percent_ == value) return;
  context_percent_ = value;
  surface_.refresh_status_fields();
}

void FrameLogic::view_usage() {
  const long request = ++usage_request_;
  if (!engine_) {
    speak_usage(request, std::nullopt);
    return;
  }
  engine_->request_context_usage(request);
  surface_.start_usage_fallback([this, request] { speak_usage(request, std::nullopt); }, CONTEXT_WAIT_MS);
}

void FrameLogic::speak_usage(long request, std::optional<double> context_percent) {
  if (request != usage_request_) return;  // answered already, or a newer request was made
  ++usage_request_;
  surface_.say(usage_answer(context_percent, plan_));
}

void FrameLogic::open_page(const std::string& url, const std::string& what, const std::string& speaker) {
  bool opened = false;
  try {
    opened = open_address && open_address(url);
  } catch (...) {
    opened = false;
  }
  if (opened) {
    surface_.say("Opening " + what + " in the browser.");
  } else {
    notify("Could not open a browser automatically. The page is " + url, speaker);
  }
}

// Welcome and notices

void FrameLogic::notify(const std::string& text, const std::string& speaker) { surface_.notify(text, speaker); }

void FrameLogic::alert(const std::string& text, const std::string& title) {
  notify(text, title);
  surface_.notify_while_hidden(title, text);
}

void FrameLogic::fill_model_facts(WelcomeFacts& facts) const {
  if (models_) {
    facts.model_phrase = models_->display_model_name();
    const std::string effort = models_->effort_phrase();
    if (!effort.empty()) facts.model_phrase += ", " + effort;
    facts.mode_name = mode_name(models_->mode());
    facts.auto_notice = models_->auto_notice();
  } else {
    facts.model_phrase = "Default";
    facts.mode_name = mode_name("default");
  }
}

WelcomeFacts FrameLogic::welcome_facts() {
  WelcomeFacts facts;
  facts.role = role;
  facts.cwd = cwd;
  facts.in_project = in_a_project(cwd, projects_root(), platform::home_folder());
  fill_model_facts(facts);
  if (remote_) facts.remote_ended = remote_->take_ended_notice();
  if (voice_assistant_on && voice_key && role == "assistant") facts.assistant_press = voice_key->press;
  const bool told = read(VOICE_INPUT_TOLD);
  if (voice_key && voice_line_due(role, true, voice_assistant_on, told)) {
    try {
      save(VOICE_INPUT_TOLD, true);
    } catch (const std::exception&) {
      // Told in this welcome all the same; a later one may tell it again.
    }
    facts.voice_line = voice_input_line(*voice_key);
  }
  return facts;
}

void FrameLogic::show_welcome() {
  held_facts_ = welcome_facts();
  const std::string text = welcome_text(held_facts_);
  surface_.append(chat::Who::system, text);
  held_welcome_ = text;
  if (models_) models_->set_welcome_held(true);
}

void FrameLogic::speak_held_welcome(bool focus) {
  if (!held_welcome_) return;
  if (focus) surface_.focus_message_box();
  surface_.say(*held_welcome_);
  held_welcome_.reset();
  if (models_) {
    models_->set_welcome_held(false);
    models_->auto_notice_given();
  }
}

}  // namespace vellora
