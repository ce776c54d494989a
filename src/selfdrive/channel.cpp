#include "selfdrive/channel.h"

namespace vellora::selfdrive {

Target::Target(std::string key_, std::string name_, std::string app_)
    : key(std::move(key_)), name(std::move(name_)), app(std::move(app_)) {}

Target::Target(platform::WindowHandle handle, std::string name_, std::string app_)
    : Target(std::to_string(handle), std::move(name_), std::move(app_)) {}

std::string Target::listing() const {
  std::string line = key + ": " + name;
  if (!app.empty()) line += " (app: " + app + ")";
  return line;
}

std::string Target::text() const {
  return "Target(" + key + " " + nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         ")";
}

nlohmann::json ActionResult::as_dict() const {
  return {{"landed", landed ? nlohmann::json(*landed) : nlohmann::json(nullptr)},
          {"evidence", evidence},
          {"detail", detail},
          {"action", action ? nlohmann::json(*action) : nlohmann::json(nullptr)}};
}

void Channel::not_supplied(std::string_view operation) const {
  throw NotSupplied("the " + name() + " channel does not supply " + std::string(operation));
}

std::vector<Target> Channel::list_targets() { not_supplied("list_targets"); }

Reading Channel::describe(const Target&, const std::optional<std::string>&, const std::optional<std::string>&) {
  not_supplied("describe");
}

std::string Channel::read(const Target&, std::optional<int>, const std::optional<std::string>&) {
  not_supplied("read");
}

std::vector<std::string> Channel::lines(const Target&, const std::optional<std::string>&) { not_supplied("lines"); }

std::optional<Focus> Channel::focus_now(const Target&) { return std::nullopt; }

std::string Channel::title_of(const Target& target) { return target.name; }

std::string Channel::front_name() { return {}; }

bool Channel::notification_in_front() { return false; }

std::optional<std::pair<int, std::string>> Channel::numbered(const Target&, int) { return std::nullopt; }

std::map<std::string, std::string> Channel::windows_of(const Target&) { return {}; }

void Channel::listen(const std::optional<Target>&) {}

std::vector<std::string> Channel::heard() { return {}; }

std::vector<std::string> Channel::heard_settled() { return heard(); }

Shot Channel::see(const Target&, bool) { not_supplied("see"); }

bool Channel::is_front(const Target&) { not_supplied("is_front"); }

ActionResult Channel::focus(const Target&) { not_supplied("focus"); }

ActionResult Channel::launch(const std::string&) { not_supplied("launch"); }

ActionResult Channel::launch_url(const std::string&) { not_supplied("launch_url"); }

std::vector<std::string> Channel::list_tray() { return {}; }

ActionResult Channel::open_from_tray(const std::string&) { not_supplied("open_from_tray"); }

ActionResult Channel::click(const Target&, int, int, const std::string&, int) { not_supplied("click"); }

ActionResult Channel::drag(const Target&, int, int, int, int, const std::string&) { not_supplied("drag"); }

ActionResult Channel::activate(const Target&, int) { not_supplied("activate"); }

ActionResult Channel::set_field(const Target&, int, const std::string&) { not_supplied("set_field"); }

ActionResult Channel::type_text(const Target&, const std::string&) { not_supplied("type_text"); }

ActionResult Channel::send_key(const Target&, const std::string&, int, const std::optional<std::string>&) {
  not_supplied("send_key");
}

ActionResult Channel::scroll(const Target&, int, int, int) { not_supplied("scroll"); }

}  // namespace vellora::selfdrive
