// The Self Drive tool server ("selfdrive"): twenty tools registered on every engine from the
// start, each reaching the drive of the turn in flight through `Pending`, which refuses the
// driving tools until start_drive has attached a drive to the window's Driver. Listing
// windows, opening an application or a web address, photographing a window, starting and
// ending a drive and the help work without one. Every acting tool goes through the run's
// order (announce, ask by mode, perform, record), whatever Claude decides.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent_sdk/mcp_server.h"
#include "drive/driver.h"

namespace vellora::selfdrive {

// The tool server's name: Claude Code calls its tools "mcp__selfdrive__<tool>".
inline constexpr const char* SELFDRIVE_SERVER = "selfdrive";

// A driving tool was reached with no drive under way: nothing was tried.
class NotDriving : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* NOT_DRIVING =
    "No drive is under way. Call start_drive with the task first, and say what you are about to do while you are at "
    "it.";
inline constexpr const char* NOTHING_OPEN =
    "No application but Vellora has a window open, and Vellora never drives or photographs its own. Open what the "
    "user means with open_app or open_url, or ask them what it is called.";

// What a tool that needs the driver answers once the window that kept it has closed.
inline constexpr const char* WINDOW_CLOSED = "The conversation's window has closed, so nothing was done.";

// The run behind the always-registered tools: the driver's live drive, or a fixed one.
// The window owns its driver; a tool call still at work when the window closes holds it
// (through `driver()`) until the call ends, and a call that comes later finds none.
class Pending {
 public:
  explicit Pending(const std::shared_ptr<Driver>& driver) : driver_(driver), over_driver_(true) {}
  // Stands for one drive that is already under way.
  explicit Pending(std::shared_ptr<Drive> fixed) : fixed_(std::move(fixed)) {}

  // Whether this stands for a driver's drives (rather than a fixed one).
  bool over_driver() const { return over_driver_; }
  // The driver, held for as long as the caller keeps the answer; nothing once its window
  // has let it go (or over a fixed drive).
  std::shared_ptr<Driver> driver() const { return driver_.lock(); }
  // The live drive; throws NotDriving when there is none.
  std::shared_ptr<Drive> drive() const;
  // The live drive, or nothing.
  std::shared_ptr<Drive> live() const;
  // Nothing while a drive is live; otherwise a fresh channel for this call alone.
  std::unique_ptr<Channel> outside() const;

 private:
  std::weak_ptr<Driver> driver_;
  bool over_driver_ = false;
  std::shared_ptr<Drive> fixed_;
};

// The tools bound to `run`: all twenty over a driver, the first sixteen over a fixed drive.
std::vector<sdk::Tool> build_tools(std::shared_ptr<Pending> run);
// The in-process tool server named "selfdrive" over build_tools.
std::shared_ptr<const sdk::ToolServer> build_server(std::shared_ptr<Pending> run);

// Whether one send_key step is asked (true) or only announced; `role` is the focused
// control's role, or nothing when it could not be read.
bool key_needs_approval(const std::string& key, const std::string& description,
                        const std::optional<std::string>& role = std::nullopt);
// Whether the key only moves the caret in an edit box or a document.
bool is_caret_key(const std::string& key);
// Whether a name gives the user nothing to approve or refuse.
bool is_nameless(const std::optional<std::string>& name);

}  // namespace vellora::selfdrive
