// The channel that reads the real desktop: the windows that can be driven (never the
// program's own), a window as a numbered list of controls or as its words, pictures, what
// a target announces, and the tray's icons. It supplies every reading and no acting
// operation; acting belongs to its subclasses. It remembers, per window, the numbering of
// the last look, which acting, `read` by number and `point_of` check a number against.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "selfdrive/channel.h"
#include "selfdrive/controls.h"

namespace vellora::selfdrive {

class Listener;

// Window classes never listed, and the Store app's frame and core window classes.
inline constexpr const char* STORE_FRAME_CLASS = "ApplicationFrameWindow";
inline constexpr const char* STORE_CORE_CLASS = "Windows.UI.Core.CoreWindow";
// A listing longer than this gets the long-list note.
inline constexpr int LONG_LIST = 30;

class DesktopChannel : public Channel {
 public:
  // `own_executable` is the program's own executable file name (any case); by default the
  // file name of this process's executable.
  explicit DesktopChannel(std::optional<std::string> own_executable = std::nullopt);
  ~DesktopChannel() override;

  std::vector<Target> list_targets() override;
  Reading describe(const Target& target, const std::optional<std::string>& containing = std::nullopt,
                   const std::optional<std::string>& within = std::nullopt) override;
  std::string read(const Target& target, std::optional<int> index = std::nullopt,
                   const std::optional<std::string>& containing = std::nullopt) override;
  std::vector<std::string> lines(const Target& target,
                                 const std::optional<std::string>& containing = std::nullopt) override;
  std::optional<Focus> focus_now(const Target& target) override;
  std::string title_of(const Target& target) override;
  std::string front_name() override;
  bool notification_in_front() override;
  std::optional<std::pair<int, std::string>> numbered(const Target& target, int index) override;
  std::map<std::string, std::string> windows_of(const Target& target) override;
  void listen(const std::optional<Target>& target) override;
  std::vector<std::string> heard() override;
  std::vector<std::string> heard_settled() override;
  Shot see(const Target& target, bool grid = true) override;
  bool is_front(const Target& target) override;
  std::vector<std::string> list_tray() override;

  // The centre of the numbered control now, in client coordinates.
  std::pair<int, int> point_of(const Target& target, int index);

  // The target's window handle, validated: a key that is not a number, or a window that
  // has gone, is refused with its sentence.
  platform::WindowHandle hwnd_of(const Target& target) const;
  // The signature the window's last numbering gave `index`; a number never handed out is
  // refused.
  Signature expected(platform::WindowHandle window, int index) const;

  // The live-region texts read when a dialog of the window opened (acting fills them).
  void set_live_before(platform::WindowHandle window, std::vector<std::string> texts);
  std::optional<std::vector<std::string>> live_before(platform::WindowHandle window) const;
  void forget_live_before(platform::WindowHandle window);

  // The name of the program a window belongs to ("" when it cannot be told).
  static std::string app_of(platform::WindowHandle window);

 protected:
  // Replaces a window's numbering.
  void remember(platform::WindowHandle window, std::map<int, Signature> numbering);

 private:
  std::shared_ptr<Listener> current_listener() const;

  std::string own_executable_;
  mutable std::mutex mutex_;
  std::map<platform::WindowHandle, std::map<int, Signature>> numbered_;
  std::map<platform::WindowHandle, std::vector<std::string>> live_before_;
  std::shared_ptr<Listener> listener_;
};

// The channel of a dry run: reads for real, acts for nothing, and records what it would
// have done.
class RehearsalChannel : public DesktopChannel {
 public:
  using DesktopChannel::DesktopChannel;

  // One action that would have been done: its word, the target's key (or the one argument
  // of an action without a target) and its details.
  struct Performed {
    std::string action;
    std::string subject;
    nlohmann::json details;
  };

  std::string name() const override { return "rehearsal"; }
  bool acts() const override { return false; }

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

  // What would have been done, in call order.
  std::vector<Performed> performed() const;

 private:
  ActionResult record(std::string action, std::string subject, nlohmann::json details, const char* sentence);

  mutable std::mutex performed_mutex_;
  std::vector<Performed> performed_;
};

}  // namespace vellora::selfdrive
