// What applications announce to screen readers, heard through UI Automation: notification
// events and live-region changes from anywhere on the desktop, registered on the root
// element with the sender's process id and name cached. The registration is made, used
// and ended on one thread of the caller's, which it joins to the multithreaded apartment
// with an automation object of its own; the handlers are called on UI Automation's own
// threads. Handler objects are never freed: an event may still arrive after removal. On
// Linux the simulated desktop raises the events (platform/posix/simulated_desktop.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uia_client.h"

namespace vellora::platform {

struct AnnouncementHandlers {
  // A notification: the sender (its cached process id and name readable) and the display
  // string.
  std::function<void(UiaElement& sender, const std::string& text)> notification;
  // A live region changed: the region's element.
  std::function<void(UiaElement& sender)> live_region;
};

// The registrations of one listening thread; destroying it removes them and leaves the
// apartment. Made and destroyed on the same thread.
class AnnouncementRegistration {
 public:
  virtual ~AnnouncementRegistration() = default;
  // What was registered: "live regions", "notifications", either or none.
  virtual std::vector<std::string> registered() const = 0;
};

// Registers both handlers on the desktop's root. Raises UiaError ("UI Automation 5 would
// not start: 0x..." or a failed call) when nothing could be set up; a registration that
// fails part way keeps what was registered before it and names the failure in `failure`.
std::unique_ptr<AnnouncementRegistration> register_announcements(AnnouncementHandlers handlers, std::string& failure);

}  // namespace vellora::platform
