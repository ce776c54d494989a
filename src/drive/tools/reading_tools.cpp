// The tools that find, open and read windows: list_targets, open_app, open_url,
// choose_target, look, read, see and see_window. The four that need no drive take a fresh
// channel for the call when none is under way, act at once and speak nothing.
#include <algorithm>

#include "drive/tools/tool_kit.h"
#include "selfdrive/apps.h"
#include "selfdrive/desktop_channel.h"
#include "selfdrive/tray.h"
#include "text/text_case.h"
#include "text/text_trim.h"

namespace vellora::selfdrive::tools {

namespace {

// The channel of a call: the drive's, or one of its own.
struct CallChannel {
  std::shared_ptr<Drive> drive;
  std::unique_ptr<Channel> own;
  Channel& get() { return drive ? *drive->channel : *own; }
};

CallChannel channel_of(const Pending& pending) {
  CallChannel call;
  call.drive = pending.live();
  if (!call.drive) call.own = pending.outside();
  if (!call.drive && !call.own) throw NotDriving(NOT_DRIVING);
  return call;
}

// A read-only enquiry: straight on this worker with no drive, through the run in one.
template <class Fn>
auto enquire(CallChannel& call, Fn&& fn) -> decltype(fn()) {
  if (!call.drive) return fn();
  return read_through(*call.drive, std::forward<Fn>(fn));
}

const char* const NO_DRIVE_NOTE =
    " No drive is under way, so nothing was said aloud: tell the user in your reply. Start a drive only if they want "
    "something done inside it.";

// Opening something: an announced step without the target checks in a drive, done at once
// and unspoken without one.
sdk::ToolResult open_with(CallChannel& call, const std::string& description, const Run::Perform& perform,
                          const std::string& then) {
  if (call.drive) {
    const StepReport step = free_step(*call.drive, description, perform, false);
    return text_result(trim_white_space(report(step) + " " + then));
  }
  const ActionResult result = perform();
  std::string answer;
  if (!result.landed) {
    answer = "Sent, but there is no sign it worked (" + result.detail + ").";
  } else if (*result.landed) {
    answer = "Done (" + result.detail + ").";
  } else {
    answer = "It did not open (" + result.detail + ").";
  }
  return text_result(answer + NO_DRIVE_NOTE);
}

sdk::ToolResult open_from_tray(CallChannel& call, const std::string& description, const std::string& label) {
  Channel* channel = &call.get();
  return open_with(
      call, description, [channel, label] { return channel->open_from_tray(label); },
      "Call list_targets to find its window, then choose_target.");
}

sdk::ToolResult list_targets(const Pending& pending) {
  CallChannel call = channel_of(pending);
  Channel& channel = call.get();
  const auto targets = enquire(call, [&] { return channel.list_targets(); });
  const auto tray = enquire(call, [&] { return channel.list_tray(); });
  std::string lines;
  for (const auto& target : targets) lines += (lines.empty() ? "" : "\n") + target.listing();
  if (targets.empty()) lines = NOTHING_OPEN;
  if (!tray.empty()) lines += "\n" + tray_listing(tray);
  return text_result(call.drive ? news(news_of(*call.drive)) + lines : lines);
}

sdk::ToolResult open_app(const Pending& pending, const json& arguments) {
  CallChannel call = channel_of(pending);
  Channel& channel = call.get();
  const std::string name = text_arg(arguments, "name").value_or("");
  const std::string description = text_arg(arguments, "description").value_or("");
  const auto candidates = find(name);
  const auto tray = channel.list_tray();
  if (candidates.empty()) {
    if (const auto icon = icon_for(name, tray)) return open_from_tray(call, description, *icon);
    return text_result("Nothing called " + name +
                           " is installed, as far as the Start menu knows. Ask the user what it "
                           "is called.",
                       true);
  }
  const double best = candidates.front().score;
  std::vector<std::string> close;
  for (const auto& candidate : candidates) {
    if (candidate.score >= 0.85 * best) close.push_back(candidate.label);
  }
  if (close.size() > 1) {
    std::string labels;
    for (const auto& label : close) labels += (labels.empty() ? "" : ", ") + label;
    return text_result("More than one thing matches " + name + ": " + labels +
                       ". Tell the user which you think it is, ask them to confirm, and call this again with the "
                       "exact name.");
  }
  const AppMatch chosen = candidates.front();
  if (const auto icon = icon_for(chosen.label, tray)) return open_from_tray(call, description, *icon);
  Channel* acting = &channel;
  return open_with(
      call, description, [acting, chosen] { return acting->launch(chosen.path); }, "(started " + chosen.label + ")");
}

// The scheme of an address, lower-cased: what comes before "://".
std::string scheme_of(const std::string& url) {
  const auto end = url.find("://");
  return end == std::string::npos ? std::string() : ascii_lower(url.substr(0, end));
}

sdk::ToolResult open_url(const Pending& pending, const json& arguments) {
  std::string url = trim_white_space(text_arg(arguments, "url").value_or(""));
  if (url.empty()) return text_result("No address was given.", true);
  if (url.find("://") == std::string::npos) url = "https://" + url;
  // Only web pages: anything else would hand the shell a file, a program or a protocol.
  const std::string scheme = scheme_of(url);
  if (scheme != "http" && scheme != "https") {
    return text_result("Only web addresses that begin with http or https are opened, so that one was not.", true);
  }
  CallChannel call = channel_of(pending);
  Channel& channel = call.get();
  std::string description = text_arg(arguments, "description").value_or("");
  if (const auto browser = default_browser()) description += " in " + *browser;
  Channel* acting = &channel;
  return open_with(
      call, description, [acting, url] { return acting->launch_url(url); },
      "Call list_targets to find the window, then choose_target, before reading the page.");
}

sdk::ToolResult choose_target(const Pending& pending, const json& arguments) {
  const auto drive = pending.drive();
  Channel& channel = *drive->channel;
  const std::string key = text_arg(arguments, "key").value_or("");
  const auto targets = read_through(*drive, [&] { return channel.list_targets(); });
  const auto found =
      std::find_if(targets.begin(), targets.end(), [&](const Target& target) { return target.key == key; });
  if (found == targets.end()) throw Refusal(WINDOW_GONE);
  const Target target = *found;
  StepReport step;
  try {
    step = drive->run->open_target(target, text_arg(arguments, "description").value_or(""));
  } catch (const Aborted&) {
    throw Stopped();
  }
  std::string answer = report(step);
  if (step.outcome == DONE) {
    answer += " Target is now " + target.name + ".";
    std::optional<Focus> focus;
    try {
      focus = read_through(*drive, [&] { return channel.focus_now(target); });
    } catch (const ChannelError&) {
      focus.reset();
    }
    answer += focus ? " Keyboard focus is on " + focus->describe() + "."
                    : " Where keyboard focus is could not be told, so look before pressing any key.";
  }
  return text_result(answer);
}

std::optional<std::string> given(const json& arguments, const char* key) {
  auto text = text_arg(arguments, key);
  if (text && text->empty()) return std::nullopt;
  return text;
}

sdk::ToolResult look(const Pending& pending, const json& arguments) {
  const auto drive = pending.drive();
  const Target target = on_target(*drive);
  Channel& channel = *drive->channel;
  const auto containing = given(arguments, "containing");
  const auto within = given(arguments, "within");
  const Reading reading = read_through(*drive, [&] { return channel.describe(target, containing, within); });
  drive->run->set_reading_empty(reading.empty);
  drive->run->looked();
  return text_result(news(news_of(*drive)) + reading.text);
}

sdk::ToolResult read(const Pending& pending, const json& arguments) {
  const auto drive = pending.drive();
  const Target target = on_target(*drive);
  Channel& channel = *drive->channel;
  const auto number = int_arg(arguments, "number");
  const auto containing = given(arguments, "containing");
  const std::string text = read_through(*drive, [&] { return channel.read(target, number, containing); });
  drive->run->looked();
  return text_result(news(news_of(*drive)) + text);
}

Shot see_through(Drive& drive, const std::function<Shot()>& take, const std::string& name) {
  try {
    return drive.run->see(take, name);
  } catch (const Aborted&) {
    throw Stopped();
  }
}

sdk::ToolResult see(const Pending& pending) {
  const auto drive = pending.drive();
  const Target target = on_target(*drive);
  Channel& channel = *drive->channel;
  const Shot shot = see_through(
      *drive, [&] { return channel.see(target, true); }, target.name);
  drive->run->looked();
  return picture_result(
      shot.png, news(news_of(*drive)) + shot.legend(target.name) +
                    " For anything not outlined, if you can work out WHAT it is from this, click it by its coordinates "
                    "and name it in the description. If you cannot name it, say what you can see and stop: clicking "
                    "something you cannot describe gives the user nothing to approve.");
}

sdk::ToolResult see_window(const Pending& pending, const json& arguments) {
  CallChannel call = channel_of(pending);
  Channel& channel = call.get();
  const auto targets = enquire(call, [&] { return channel.list_targets(); });
  const std::string key = trim_white_space(text_arg(arguments, "key").value_or(""));
  std::optional<Target> chosen;
  if (!key.empty()) {
    for (const auto& target : targets) {
      if (target.key == key) chosen = target;
      if (chosen) break;
    }
  } else {
    for (const auto& target : targets) {
      if (enquire(call, [&] { return channel.is_front(target); })) {
        chosen = target;
        break;
      }
    }
    if (!chosen && !targets.empty()) chosen = targets.front();
  }
  if (!chosen) {
    if (!key.empty()) throw Refusal(WINDOW_GONE);
    throw Refusal(NOTHING_OPEN);
  }
  const Target window = *chosen;
  Shot shot;
  std::string front;
  if (call.drive) {
    shot = see_through(
        *call.drive, [&] { return channel.see(window, false); }, window.name);
    front = news(news_of(*call.drive));
  } else {
    // A picture of the user's screen is never taken unheard, nor unrecorded.
    const auto driver = pending.driver();
    if (driver) driver->play_cue(CUE_SHUTTER);
    shot = channel.see(window, false);
    const std::string title = shot.title.empty() ? window.name : shot.title;
    if (driver) driver->notice("Claude took a picture of " + title + ".");
  }
  std::string note = "A picture of " + (shot.title.empty() ? window.name : shot.title) + ".";
  if (shot.source == PRINTWINDOW) {
    note +=
        " The window drew it itself rather than it being taken off the screen, which some applications do "
        "incompletely, so an area that looks empty may not be.";
  }
  return picture_result(shot.png, front + note);
}

}  // namespace

void add_reading_tools(ToolTable& tools, const std::shared_ptr<Pending>& pending) {
  tools["list_targets"] = answered_tool(
      "list_targets",
      "Names every window that can be driven, with the application it belongs to, the one in front first, and the "
      "applications in the notification area. It only reads, changes nothing, and needs no drive.",
      schema(json::object()), [pending](const json&) { return list_targets(*pending); });

  json app = {
      {"name", property("string", "The user's own name for the application, such as Spotify or the calculator.")},
      {"description", property("string", "Spoken before it happens during a drive, such as: open Spotify.")}};
  tools["open_app"] = answered_tool(
      "open_app",
      "The way to start an application, or to bring up the window of one that lives in the notification area, from "
      "the name the user would use. Called alone, without a drive, it opens the application and leaves it with the "
      "user. During a drive it is for a task that names an application with no window in list_targets. An "
      "application in the tray is opened by pressing its icon, without bringing the tray forward. Never work the "
      "Start menu or the tray with keystrokes to open something: a spoken name seldom matches a shortcut exactly, and "
      "this tool does the matching.",
      schema(app, {"name", "description"}), [pending](const json& arguments) { return open_app(*pending, arguments); });

  json url = {{"url", property("string", "The address, such as example.com/shop.")},
              {"description", property("string",
                                       "Spoken during a drive. Name the site, not the address, because an address "
                                       "spelt out aloud tells the user little: open the library's catalogue.")}};
  tools["open_url"] = answered_tool(
      "open_url",
      "The way to open a web address in the browser the user set as their default. Called alone, without a drive, it "
      "opens the page and leaves it with the user. Use it for every web page instead of working a browser by hand: it "
      "needs no browser window, address bar, typing or Enter, and always lands in the user's actual browser. During "
      "a drive, list_targets afterwards finds the window it opened.",
      schema(url, {"url", "description"}), [pending](const json& arguments) { return open_url(*pending, arguments); });

  json choose = {
      {"key", property("string", "A key from list_targets.")},
      {"description", property("string",
                               "Spoken as an instruction, because it is read out with I will in front: bring Mail "
                               "forward. Never word it as something already happening.")}};
  tools["choose_target"] = answered_tool(
      "choose_target",
      "Picks the window to drive and brings it forward. It is announced but never put to the user, since opening "
      "what the user named is the task itself rather than a decision, so do it without hesitation.",
      schema(choose, {"key", "description"}),
      [pending](const json& arguments) { return choose_target(*pending, arguments); });

  json look_properties = {
      {"containing", property("string",
                              "Only controls whose name, role, state, help text, id or shortcut contain these words, "
                              "case ignored; each keeps its whole-window number.")},
      {"within",
       {{"type", "string"},
        {"enum", {"dialog", "focus"}},
        {"description",
         "dialog for the dialog in front, focus for the dialog, list or group that holds keyboard focus: for working "
         "in a dialog or a form on a long window whose other controls would bury it. Numbers stay those of the whole "
         "window, and it combines with containing."}}}};
  tools["look"] = answered_tool(
      "look",
      "Reports what the target holds now, each control that can be operated with a number. It only reads and is "
      "never put to the user, so call it freely, and again after anything whose effect was not clearly reported. A "
      "control's shortcut key, help text and id are shown when it has them, the focused control is marked, and a "
      "focused edit box or document tells which line the caret is on. Documents such as a text editor or a web page "
      "are listed too, being where typing goes. A window holding a long list can run to hundreds of controls: narrow "
      "the reading with containing for controls whose words you know, and within for the dialog in front or the area "
      "around focus.",
      schema(look_properties), [pending](const json& arguments) { return look(*pending, arguments); });

  json read_properties = {
      {"number", property("integer", "A number from look for one control in full; leave it out for the whole window.")},
      {"containing",
       property("string",
                "Only the lines holding these words, case ignored: for a long page or to check one message.")}};
  tools["read"] = answered_tool(
      "read",
      "Returns the text on the target that look does not list: a status line, an error, a result. It only reads and "
      "is never put to the user. Without a number it reads the whole window in order, controls included; with a "
      "number from look it returns everything that control holds, unabridged. A control's name may only label the "
      "text it hides (a status line whose name is Status), and this reads that text.",
      schema(read_properties), [pending](const json& arguments) { return read(*pending, arguments); });

  tools["see"] = answered_tool(
      "see",
      "Shows the target as a picture, for when look cannot say what is there. Some applications paint their own "
      "controls and give look almost nothing (no names, no positions); the picture is the remedy and the only way to "
      "find what look does not list. Every control whose position the application reports is outlined with its "
      "number, which is how you learn what an unnamed control from look is. It is slower than look and sends an image "
      "of the user's window, so always try look first.",
      schema(json::object()), [pending](const json&) { return see(*pending); });

  json window = {{"key", property("string", "A key from list_targets; leave it out for the window in front.")}};
  tools["see_window"] = answered_tool(
      "see_window",
      "Takes a picture of a window so that you can describe it: a picture, a chart, a layout, anything the user asks "
      "about on the screen. It only reads and needs no drive, so never start a drive just to look. Without a key it "
      "takes the window in front, never Vellora's own; a key from list_targets picks another. It sends an image of "
      "the user's window, so use it only when the user asked about what is on the screen.",
      schema(window), [pending](const json& arguments) { return see_window(*pending, arguments); });
}

}  // namespace vellora::selfdrive::tools
