#include "drive/tools/tool_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "drive/guide.h"
#include "drive/tools/tool_kit.h"
#include "platform/workers.h"
#include "store/applog.h"
#include "text/text_case.h"
#include "text/text_trim.h"

#include <asio/use_awaitable.hpp>

namespace vellora::selfdrive {

std::shared_ptr<Drive> Pending::live() const {
  if (fixed_) return fixed_;
  const auto driver = this->driver();
  return driver ? driver->drive() : nullptr;
}

std::shared_ptr<Drive> Pending::drive() const {
  auto drive = live();
  if (!drive) throw NotDriving(NOT_DRIVING);
  return drive;
}

std::unique_ptr<Channel> Pending::outside() const {
  const auto driver = this->driver();
  if (!driver || driver->drive()) return nullptr;
  return driver->new_channel();
}

namespace {

std::string key_name(const std::string& key) {
  std::string name = ascii_lower(trim_white_space(key));
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

}  // namespace

bool is_caret_key(const std::string& key) {
  static const std::set<std::string> caret = {"home",    "end",       "pageup", "pagedown",
                                              "page up", "page down", "prior",  "next"};
  return caret.count(key_name(key)) > 0;
}

bool key_needs_approval(const std::string& key, const std::string& description,
                        const std::optional<std::string>& role) {
  if (is_irreversible(description)) return true;
  const std::string name = key_name(key);
  if (is_caret_key(name)) return !(role && (*role == "edit" || *role == "document"));
  return !(name == "tab" || name == "shift+tab");
}

bool is_nameless(const std::optional<std::string>& name) {
  static const std::set<std::string> nameless = {"",         "it",         "here",       "there",   "that",
                                                 "this",     "link",       "button",     "control", "element",
                                                 "the link", "the button", "the control"};
  std::string trimmed = trim_white_space(name.value_or(""));
  std::string lowered = ascii_lower(trimmed);
  while (!lowered.empty() && lowered.back() == '.') lowered.pop_back();
  lowered = trim_white_space(lowered);
  if (nameless.count(lowered)) return true;
  std::string digits;
  for (const char c : trimmed) {
    if (c != ',' && c != ' ') digits += c;
  }
  return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace tools {

std::optional<std::string> text_arg(const json& arguments, const char* key) {
  if (!arguments.is_object()) return std::nullopt;
  const auto found = arguments.find(key);
  if (found == arguments.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<double> number_arg(const json& arguments, const char* key) {
  if (!arguments.is_object()) return std::nullopt;
  const auto found = arguments.find(key);
  if (found == arguments.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

std::optional<int> int_arg(const json& arguments, const char* key) {
  const auto number = number_arg(arguments, key);
  if (!number) return std::nullopt;
  const double value = std::clamp(*number, -2.0e9, 2.0e9);
  return static_cast<int>(value);
}

bool flag_arg(const json& arguments, const char* key) {
  if (!arguments.is_object()) return false;
  const auto found = arguments.find(key);
  return found != arguments.end() && found->is_boolean() && found->get<bool>();
}

json property(const char* type, const std::string& description) {
  return {{"type", type}, {"description", description}};
}

json schema(json properties, const std::vector<std::string>& required) {
  return {{"type", "object"},
          {"properties", properties.is_null() ? json::object() : std::move(properties)},
          {"required", required},
          {"additionalProperties", false}};
}

sdk::Tool make_tool(std::string name, std::string description, json input_schema,
                    std::function<sdk::ToolResult(const json&)> body) {
  sdk::Tool tool;
  tool.name = std::move(name);
  tool.description = std::move(description);
  tool.input_schema = std::move(input_schema);
  tool.handler = [body = std::move(body),
                  label = "selfdrive-" + tool.name](json arguments) -> asio::awaitable<sdk::ToolResult> {
    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    std::function<sdk::ToolResult()> work = [body, arguments = std::move(arguments)] { return body(arguments); };
    std::string name = label;
    co_return co_await platform::workers::off_loop<sdk::ToolResult>(std::move(name), std::move(work));
  };
  return tool;
}

sdk::Tool answered_tool(std::string name, std::string description, json input_schema,
                        std::function<sdk::ToolResult(const json&)> body) {
  return make_tool(std::move(name), std::move(description), std::move(input_schema),
                   [body = std::move(body)](const json& arguments) {
                     try {
                       return body(arguments);
                     } catch (const Stopped&) {
                       return text_result(STOPPED_SENTENCE, true);
                     } catch (const NotDriving& error) {
                       return text_result(error.what(), true);
                     } catch (const Refusal& error) {
                       return text_result(error.what(), true);
                     } catch (const ChannelError& error) {
                       return text_result(error.what(), true);
                     }
                   });
}

Target on_target(Drive& drive) {
  const auto target = drive.run->target();
  if (!target) throw Refusal(NO_TARGET);
  return *target;
}

News news_of(Drive& drive) {
  Run* run = drive.run.get();
  return News{[run] { return run->take_pending_message(); }, [run] { return run->heard(); }};
}

namespace {

// Puts the step through `call` and logs it; a stop becomes the stopped outcome.
StepReport through(Drive& drive, const char* label, const std::string& description,
                   const std::function<StepReport()>& call) {
  StepReport step;
  try {
    step = call();
  } catch (const Aborted&) {
    step = StepReport{};
    step.outcome = STOPPED;
    step.detail = STOPPED_SENTENCE;
    return step;
  }
  step.user_says = drive.run->take_pending_message();
  std::string took;
  if (step.took) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, " in %.2fs", *step.took);
    took = buffer;
  }
  const bool heard = step.heard && !step.heard->empty();
  log_line(std::string(label) + " " + step.outcome + took + ": \"" + description + "\" -> \"" +
           outcome_words(step, heard) + "\"");
  return step;
}

}  // namespace

StepReport gated(Drive& drive, StepRecord step, const Run::Perform& perform) {
  step.always = step.always || is_irreversible(step.description);
  const std::string description = step.description;
  return through(drive, "step", description, [&] { return drive.run->act(step, perform); });
}

StepReport free_step(Drive& drive, const std::string& description, const Run::Perform& perform, bool guard) {
  return through(drive, "free", description, [&] { return drive.run->do_step(description, perform, guard); });
}

namespace {

const char* const START_DESCRIPTION =
    "Starts a spoken drive of another application for the user. Use it when the user wants something operated, "
    "examined or tested inside an app or a website: while another window is in front, the spoken narration is the "
    "only way anything you find or do reaches them. Opening an app or a page to hand it over, or describing the "
    "screen, needs no drive: open_app, open_url and see_window do that. A drive can also test an app, by reading "
    "its status text, hearing its announcements and timing how long something takes from the moment an action "
    "lands. The result explains how to drive and must be read before you act. No other driving tool works until "
    "this has been called.";
const char* const END_DESCRIPTION =
    "Closes the drive and gives the machine back. Call it as soon as the last step in the target is finished, "
    "before any reply or other work: until then the drive holds the user's keyboard and speaks everything in its "
    "own voice.";
const char* const HELP_DESCRIPTION =
    "Returns the Self Drive section of the user guide: what Self Drive is, how a drive starts, pauses and stops, the "
    "modes, rehearsals and silent drives, the keys, and where the settings are. Call it when the user asks about "
    "Self Drive itself, then answer just their question in your own words. It needs no drive and works even when "
    "driving is switched off.";
const char* const CLOSING =
    "CALL end_drive STRAIGHT AWAY ONCE THE LAST STEP IN THE TARGET IS DONE, BEFORE WRITING ANYTHING ELSE OR DOING "
    "OTHER WORK. Until then the drive holds the user's keyboard, and nothing you write in the conversation reaches "
    "the user's ears. Put the account of what was done and found in the summary, and do not repeat it in the "
    "conversation afterwards.";

std::string modes_joined() {
  std::string out;
  for (const auto mode : MODES) {
    if (!out.empty()) out += ", ";
    out += mode;
  }
  return out;
}

sdk::ToolResult start_drive(Driver& driver, const json& arguments) {
  static const std::set<std::string> known = {"task", "mode", "silent", "user_presses_keys", "rehearse"};
  std::vector<std::string> unknown;
  if (arguments.is_object()) {
    for (const auto& [key, value] : arguments.items()) {
      if (!known.count(key)) unknown.push_back(key);
    }
  }
  if (!unknown.empty()) {
    std::sort(unknown.begin(), unknown.end());
    std::string names;
    for (const auto& name : unknown) names += (names.empty() ? "" : ", ") + name;
    return text_result(
        "start_drive has no " + names + ". How much to ask goes in mode, one of: " + modes_joined() + ".", true);
  }
  if (!driver.allowed) {
    return text_result(
        "The user has turned off letting Claude drive apps. It is in App settings, on the Self Drive tab. Tell them "
        "that and stop.",
        true);
  }
  const bool silent = flag_arg(arguments, "silent");
  const bool presses = flag_arg(arguments, "user_presses_keys");
  const bool rehearse = flag_arg(arguments, "rehearse");
  if (rehearse && silent) {
    return text_result("A rehearsal is spoken so the user can hear the plan, so it cannot be silent. Leave silent out.",
                       true);
  }
  if (presses && !silent) {
    return text_result(
        "user_presses_keys is only for a silent drive. Leave it out, or set silent as well if the user asked for one.",
        true);
  }
  const std::string named = ascii_lower(trim_white_space(text_arg(arguments, "mode").value_or("")));
  if (silent && !named.empty() && named != UNATTENDED) {
    return text_result("A silent drive cannot ask the user anything, so it is always unattended. Leave mode out.",
                       true);
  }
  const std::string mode = silent ? std::string(UNATTENDED) : !named.empty() ? named : driver.default_mode();
  if (std::find(MODES.begin(), MODES.end(), mode) == MODES.end()) {
    return text_result("Unknown mode '" + mode + "'. Use one of: " + modes_joined() + ".", true);
  }
  const std::string task = text_arg(arguments, "task").value_or("");
  std::string briefing;
  try {
    briefing = driver.attach(task, mode, silent, !presses, rehearse);
  } catch (const std::exception& error) {
    return text_result(std::string("The drive could not be started: ") + error.what(), true);
  }
  return text_result(briefing + "\n\n" + CLOSING);
}

sdk::ToolResult end_drive(Driver& driver, const json& arguments) {
  const std::string summary = text_arg(arguments, "summary").value_or("");
  if (!driver.end_drive(summary, flag_arg(arguments, "failed"))) return text_result("No drive was under way.");
  return text_result(
      "The drive is over and the user has the machine back. Carry on in the conversation as normal; anything further "
      "you write is read out there. Do not repeat the summary.");
}

}  // namespace
}  // namespace tools

std::vector<sdk::Tool> build_tools(std::shared_ptr<Pending> run) {
  using namespace tools;
  ToolTable table;
  add_reading_tools(table, run);
  add_wait_tool(table, run);
  add_acting_tools(table, run);
  std::vector<sdk::Tool> list;
  for (const char* name : {"list_targets", "open_app", "open_url", "choose_target", "look", "read", "wait_for", "see",
                           "activate", "set_field", "click", "drag", "type_text", "send_key", "scroll", "say"}) {
    list.push_back(table.at(name));
  }
  if (!run->over_driver()) return list;
  // The two drive tools hold the driver for the whole call, as it may wait a while.
  auto with_driver = [run](sdk::ToolResult (*tool)(Driver&, const json&)) {
    return [run, tool](const json& arguments) {
      const auto driver = run->driver();
      if (!driver) return text_result(WINDOW_CLOSED, true);
      return tool(*driver, arguments);
    };
  };
  json modes = json::array();
  for (const auto mode : MODES) modes.push_back(std::string(mode));
  json start_properties = {
      {"task", property("string",
                        "The job in the user's own words. It is spoken at the start, so the user can confirm the right "
                        "job is running.")},
      {"mode",
       {{"type", "string"},
        {"enum", modes},
        {"description",
         "Leave it out unless the user said, for this drive, how much they want to be asked, so that their saved "
         "choice applies. \"step by step\" when they want to approve every action (\"ask me before each step\"), "
         "\"supervised\" when they want a stop before anything that spends, sends, deletes or overwrites (\"check "
         "with me before you buy\"), \"unattended\" when they will be away or want no stops at all (\"just do it, I "
         "am going out\")."}}},
      {"silent", property("boolean",
                          "True only when the user or the task calls for a drive without speech, such as recording a "
                          "demonstration in which only the screen reader may be heard. Nothing is spoken and no sound "
                          "plays unless something fails. Such a drive is always unattended, so leave mode out.")},
      {"user_presses_keys",
       property("boolean",
                "True only for a silent drive during which the user says they will press keys in the app themselves; "
                "those keys then pass without pausing the drive.")},
      {"rehearse", property("boolean",
                            "True when the user wants a rehearsal or dry run: every action is announced and none is "
                            "performed. Nothing opens during a rehearsal either, so open the app or page with "
                            "open_app or open_url before start_drive. Never combined with silent.")}};
  list.push_back(
      make_tool("start_drive", START_DESCRIPTION, schema(start_properties, {"task"}), with_driver(start_drive)));
  json end_properties = {
      {"summary", property("string",
                           "A sentence or two on what was done and found. It is spoken before the user gets the "
                           "machine back, as their account of the drive; do not repeat it in the conversation "
                           "afterwards.")},
      {"failed", property("boolean",
                          "True when the task could not be completed, with the reason in the summary. A silent drive "
                          "speaks the summary only then.")}};
  list.push_back(make_tool("end_drive", END_DESCRIPTION, schema(end_properties, {"summary"}), with_driver(end_drive)));
  list.push_back(table.at("see_window"));
  list.push_back(
      make_tool("help", HELP_DESCRIPTION, schema(json::object()), [](const json&) { return text_result(guide()); }));
  return list;
}

std::shared_ptr<const sdk::ToolServer> build_server(std::shared_ptr<Pending> run) {
  return std::make_shared<const sdk::ToolServer>(SELFDRIVE_SERVER, build_tools(std::move(run)));
}

}  // namespace vellora::selfdrive
