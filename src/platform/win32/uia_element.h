// Windows: an element handed to us by UI Automation (an event's sender) as one of the
// client's own elements. It takes a reference of its own, released with the element.
#pragma once

#include <uiautomation.h>

#include "platform/uia_client.h"

namespace vellora::platform {

UiaElementPtr wrap_element(IUIAutomationElement* element);

}  // namespace vellora::platform
