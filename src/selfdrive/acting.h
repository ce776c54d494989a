// Acting on a numbered control: finding the control a reading numbered again, in the same
// walk that does the work, so a page still loading has no gap to renumber in; operating it
// through the most specific pattern it answers, or putting text into it; and saying what
// the control itself reports it ended as. The same finding-again reads one control in full.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/desktop_windows.h"
#include "platform/uia_client.h"
#include "selfdrive/controls.h"

namespace vellora::selfdrive {

// The control at a number is no longer the one the reading numbered, and no other single
// control matches it: nothing was done.
class Renumbered : public UiaError {
 public:
  using UiaError::UiaError;
};

// What acting did: a sentence without a final stop, and whether it landed (true: the
// control reports its end state; false: it still reads as before though it had to move;
// nothing: nothing here can tell).
struct ActOutcome {
  std::string what;
  std::optional<bool> landed;
  bool operator==(const ActOutcome&) const = default;
};

// "the {role} '{name}'", or "an unnamed {role}".
std::string naming(int control, const std::string& name);

// Whether a control now (type, name) is the control a reading numbered as `expected`: the
// same type, and the same name or one that only gained or lost a state after ", " or " (".
bool same_control(const Signature& expected, int control, const std::string& name);

// Finds the control the last reading numbered `index` again and answers what `work` does
// with it; the element is never kept past the call. Raises UiaError when the window cannot
// be read or the number is gone, Renumbered when the number has moved on.
void with_element(platform::WindowHandle window, int index, const std::optional<Signature>& expect,
                  const std::function<void(platform::UiaElement&)>& work);

// Operates the numbered control, or with `text` puts the text into it. Raises UiaError
// with its sentence (no such number, a control that will not take text, a failed Invoke
// or focus move), Renumbered when the number moved on.
ActOutcome act_on(platform::WindowHandle window, int index, const std::optional<std::string>& text = std::nullopt,
                  const std::optional<Signature>& expect = std::nullopt);

// Everything the numbered control holds, in full: its naming, then its value and its
// Text-pattern words. Raises as the finding does.
std::string read_control(platform::WindowHandle window, int index, const std::optional<Signature>& expect);

}  // namespace vellora::selfdrive
