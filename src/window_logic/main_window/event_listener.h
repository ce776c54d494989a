// How a window's engine events reach the parts that act on them. The window's behaviour
// (FrameLogic) applies each event to the transcript, speech, status and send queue, then
// hands it to its listeners in the order they were added; each listener acts on its own
// kinds and ignores the rest. One filter may stand in front of all of that, holding events
// back for a while and handing them on later. GUI thread only.
#pragma once

#include "engine/events.h"

namespace vellora {

class EventListener {
 public:
  virtual ~EventListener() = default;
  // One engine event, after the window's own handling of it.
  virtual void on_event(const engine::Event& event) = 0;
};

// Where a filter hands on what it held: the window's handling past the filter.
class EventFlow {
 public:
  virtual ~EventFlow() = default;
  // Applies a held event as if it had just come, without asking the filter again.
  virtual void pass_on(const engine::Event& event) = 0;
  // The filter holds nothing back any more: prompts waiting in the queue may go.
  virtual void resume() = 0;
};

class EventFilter {
 public:
  virtual ~EventFilter() = default;
  // Given once, when the filter is put in front of the window's handling.
  virtual void attach(EventFlow& flow) = 0;
  // True when the event is held; it is handed on later through the flow, or dropped.
  virtual bool hold(const engine::Event& event) = 0;
  // Whether prompts typed now wait in the send queue.
  virtual bool holds_prompts() const = 0;
};

}  // namespace vellora
