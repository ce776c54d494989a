// The keyboard-and-mouse channel: the channel that really acts, with real keystrokes and
// clicks into a real window and UI Automation patterns for the controls a look numbered.
// Every acting operation follows one order: refuse unless the target (or a window it owns)
// is in front, let go of modifier keys the user still holds, take the readings to compare
// against, send once, wait for the target to go quiet, and judge from the strongest
// evidence there is (focus, pixels, then the cheap witness of the window's thread). An
// action answers with evidence, never a claim of success; a pointer gesture is never sent
// twice. What it needs of the reading side (the numbering of the last look, the acting on
// a numbered control, pictures to compare) comes through `DesktopSight`.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop_windows.h"
#include "platform/input.h"
#include "selfdrive/acting.h"
#include "selfdrive/apps.h"
#include "selfdrive/channel.h"
#include "selfdrive/controls.h"
#include "selfdrive/desktop_channel.h"
#include "selfdrive/focus.h"
#include "selfdrive/pace.h"
#include "selfdrive/pictures.h"
#include "selfdrive/synthetic_input.h"

namespace vellora::selfdrive {

using platform::WindowHandle;

// A reading of pixels to compare (selfdrive/pictures.h).
using Picture = Fingerprint;

// What the acting side reads of the desktop besides the channel's own readings: acting on
// a numbered control, and pixel readings to compare. The real one is the desktop's own;
// tests hand the channel one whose pictures they draw.
class DesktopSight {
 public:
  virtual ~DesktopSight() = default;
  // Operates the numbered control (or sets its text); raises platform::UiaError with the
  // sentence Claude is shown.
  virtual ActOutcome act_on(WindowHandle window, int index, const std::optional<std::string>& text,
                            const Signature& expect) = 0;
  // A small reading of the whole client area, or nothing when it cannot be taken.
  virtual std::optional<Picture> fingerprint(WindowHandle window) = 0;
  // The area around a client point at full resolution, or nothing.
  virtual std::optional<Picture> spot(WindowHandle window, int x, int y) = 0;
  // Whether two readings differ: yes, no, or nothing when either is missing.
  virtual std::optional<bool> moved(const std::optional<Picture>& before, const std::optional<Picture>& after) = 0;
};

// The desktop's own: act_on of selfdrive/acting.h and the readings of selfdrive/pictures.h.
DesktopSight& desktop_sight();

// What opening something new relies on: the desktop's titled windows and the waits for a
// new or shown one, the shell that starts programs and addresses, and the tray's icons and
// menus (selfdrive/apps.h, selfdrive/tray.h). Starting and opening raise the system's
// refusal; the tray's operations raise platform::UiaError with their sentences. Each wait
// calls `check` at every poll (selfdrive/apps.h).
class Opening {
 public:
  using Titles = std::vector<std::pair<WindowHandle, std::string>>;
  virtual ~Opening() = default;
  virtual std::vector<WindowHandle> visible_windows() = 0;
  virtual Titles window_titles() = 0;
  virtual void start(const std::string& path) = 0;
  virtual void open_address(const std::string& url) = 0;
  virtual std::optional<WindowHandle> wait_for_new_window(const std::vector<WindowHandle>& before, double timeout,
                                                          const PollCheck& check) = 0;
  virtual std::optional<Shown> wait_for_shown_window(const Titles& before, WindowHandle was_front, double timeout,
                                                     std::optional<unsigned long> ignore_pid,
                                                     const PollCheck& check) = 0;
  virtual std::optional<unsigned long> shell_pid() = 0;
  virtual void press(const std::string& label) = 0;
  virtual void ask_for_menu(const std::string& label) = 0;
  virtual std::optional<WindowHandle> wait_for_menu(std::optional<unsigned long> shell, double timeout,
                                                    const PollCheck& check) = 0;
  virtual std::vector<std::string> menu_items(WindowHandle menu) = 0;
  virtual std::optional<std::string> opening_item(const std::vector<std::string>& names, const std::string& app) = 0;
  virtual void choose(WindowHandle menu, const std::string& name) = 0;
};

// The desktop's own opening side.
Opening& desktop_opening();

// The cheap signature of how the target looks now: its thread's focus and caret windows,
// the caret's place, and the window's title.
struct Witness {
  platform::input::GuiThread thread;
  std::string title;
  bool operator==(const Witness&) const = default;
};

// Brings any window to the front against the foreground lock: up to three forcing
// attempts, each watched for 1.5 s for the window itself to be in front. Never raises.
bool bring_forward(WindowHandle window, Pace& pace = real_pace());

class NativeChannel : public DesktopChannel {
 public:
  explicit NativeChannel(DesktopSight& sight = desktop_sight(), Pace& pace = real_pace(),
                         Opening& opening = desktop_opening(),
                         std::optional<std::string> own_executable = std::nullopt);

  std::string name() const override { return "keyboard and mouse"; }
  bool acts() const override { return true; }

  // The desktop channel's readings, each with a line in the Self Drive log.
  Reading describe(const Target& target, const std::optional<std::string>& containing = std::nullopt,
                   const std::optional<std::string>& within = std::nullopt) override;
  std::string read(const Target& target, std::optional<int> index = std::nullopt,
                   const std::optional<std::string>& containing = std::nullopt) override;
  Shot see(const Target& target, bool grid = true) override;
  bool is_front(const Target& target) override;

  ActionResult focus(const Target& target) override;
  ActionResult launch(const std::string& path) override;
  ActionResult launch_url(const std::string& url) override;
  ActionResult open_from_tray(const std::string& label) override;
  ActionResult click(const Target& target, int x, int y, const std::string& button = "left", int count = 1) override;
  ActionResult drag(const Target& target, int from_x, int from_y, int to_x, int to_y,
                    const std::string& button = "left") override;
  ActionResult activate(const Target& target, int index) override;
  ActionResult set_field(const Target& target, int index, const std::string& text) override;
  ActionResult type_text(const Target& target, const std::string& text) override;
  ActionResult send_key(const Target& target, const std::string& key, int times = 1,
                        const std::optional<std::string>& stop_on = std::nullopt) override;
  ActionResult scroll(const Target& target, int x, int y, int amount) override;

  // Called before each of a repeated key's presses: it may wait while the drive is paused,
  // and answers false once the drive has been stopped, which ends the presses there.
  void between_presses(std::function<bool()> check) { between_presses_ = std::move(check); }
  // What the quiet, paste, launch and tray waits look at each time they poll: `stop` raises
  // once the drive has been stopped, which ends the wait and the step with it; `hold`
  // returns once the drive is not paused, and the time it held does not count toward the
  // wait's limit. The paste's wait takes the stop only: the clipboard is lent while it
  // waits, and a pause gives the machine back to the user.
  void wait_checks(PollCheck stop, PollCheck hold) {
    stop_ = std::move(stop);
    hold_ = std::move(hold);
  }

  // The shared routines, each blocking for its waits.

  // The target's handle when it (or a window it owns) is in front; raises otherwise.
  WindowHandle require_focus(const Target& target);
  std::optional<Witness> witness(WindowHandle window);
  // Waits until the witness has stood still for 0.15 s, at most 8 s in all.
  void drain(WindowHandle window);
  // The verdict from the witness alone.
  ActionResult verdict(WindowHandle window, const std::optional<Witness>& before, const std::string& what);
  // The answer for a step that closed the window, or nothing while it exists.
  std::optional<ActionResult> closed(WindowHandle window, const std::string& what);

  // Where focus is once a key or press has had time to move it: the first changed reading
  // that `ignore` does not hold for, or the last reading at the deadline; nothing when
  // focus cannot be read. An ignored reading brings the deadline to at most `grace` later.
  std::optional<Focus> settled_focus(const std::optional<Focus>& before, double budget = 0.6,
                                     const std::function<bool(const Focus&)>& ignore = nullptr, double grace = 0);
  ActionResult key_verdict(WindowHandle window, const std::optional<Witness>& before,
                           const std::optional<Focus>& focus_before, const std::string& what,
                           const std::optional<Focus>& after = std::nullopt, bool reader_may_take = false,
                           const std::optional<Picture>& still = std::nullopt);
  ActionResult press_verdict(WindowHandle window, const std::optional<Witness>& before,
                             const std::optional<Focus>& focus_before, const Signature& pressed,
                             const std::string& what);
  // The sentence for focus arriving at `where`, naming a dialog that opened or closed.
  std::string moved_to(WindowHandle window, const std::string& what, const std::string& where,
                       const std::optional<std::pair<std::vector<int>, std::string>>& dialog_before);
  // A fingerprint to compare with after a key, or nothing when the window changes by itself.
  std::optional<Picture> still_picture(WindowHandle window);

  // The screen point of a client point, when the target (or its own popup) is on top there.
  Point point_on(WindowHandle window, int x, int y);

 private:
  std::optional<std::string> paste(const std::string& text, WindowHandle window, const std::optional<Focus>& before);
  bool wait_for_paste(WindowHandle window, const std::optional<Focus>& before);
  std::optional<std::string> replace_by_paste(const std::string& text, WindowHandle window);
  ActionResult press_repeatedly(WindowHandle window, const std::string& key, const Batch& events, int times,
                                const std::optional<std::string>& wanted, const std::string& stop_on,
                                const std::optional<Witness>& before, const std::optional<Focus>& focus_before,
                                bool reader_may_take, const std::optional<Picture>& still);
  std::optional<Picture> hover_settled(WindowHandle window, int x, int y);
  ActionResult pointer_evidence(WindowHandle window, const std::optional<Picture>& before_pixels,
                                const std::optional<Witness>& before, const std::string& what,
                                const std::optional<Picture>& spot, int x, int y);

  // Runs the stop and hold checks; answers how long they held the wait.
  std::chrono::steady_clock::duration poll_checks();

  ActionResult opened(const Shown& shown, const std::string& how);
  ActionResult tray_miss(const std::string& label, const std::string& why);
  void close_menu();

  DesktopSight& sight_;
  Pace& pace_;
  Opening& opening_;
  std::function<bool()> between_presses_;
  PollCheck stop_;
  PollCheck hold_;
  PollCheck opening_check_;  // both checks, for the opening side's waits
};

// Whether a reading changed: another control, or the same one in another state.
bool focus_changed(const std::optional<Focus>& before, const std::optional<Focus>& after);
// Whether two readings describe themselves alike and hold values of the same length.
bool reads_alike(const Focus& before, const Focus& after);
// Whether a window is a popup the target put up: owned by it, or a captionless popup of
// its process or of a process of a window inside it.
bool is_popup_of(WindowHandle window, WindowHandle target);
// What to call the window covering a point.
std::string covering(WindowHandle window, const std::string& title);

}  // namespace vellora::selfdrive
