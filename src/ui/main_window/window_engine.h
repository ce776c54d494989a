// One window's engine, and the one owner of it: building it, replacing it and shutting it
// down, and bringing its events to the window. Each event is posted to the GUI thread and
// applied there only while the window lives and the engine that raised it is still the
// window's engine, so an event of an engine already replaced never reaches the new
// conversation.
//
// The window's parts never own the engine: they borrow it. A borrower is told of each engine
// the window builds, once it has started, and is told nothing (a null engine) before that
// engine goes; it must not shut the engine down or keep it past that call. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/engine.h"

namespace vellora::ui {

class WindowEngine {
 public:
  // Told of the window's engine: the one just started, or nothing when it goes.
  using Borrower = std::function<void(engine::Engine* engine)>;

  // `alive` is the window's token; `apply` takes each event of the current engine on the
  // GUI thread.
  WindowEngine(std::weak_ptr<bool> alive, std::function<void(const engine::Event& event)> apply);
  // Shuts the engine down without telling the borrowers (they may have gone already).
  ~WindowEngine();
  WindowEngine(const WindowEngine&) = delete;
  WindowEngine& operator=(const WindowEngine&) = delete;

  // Has every engine built from now on hand each event to `prepare` on the engine's own
  // thread, before posting it: work done there is not done in the GUI thread's pass.
  void prepare_with(std::function<void(const engine::Event& event)> prepare);

  // Adds a borrower for the window's life; it hears of the engine there is at once.
  void lend_to(Borrower borrower);

  // Shuts down the engine there is, then builds one on `settings`, starts it (it connects in
  // the background) and lends it to every borrower in the order they were added.
  void build(engine::EngineSettings settings, engine::PermissionHandler on_permission);
  // Tells the borrowers, then shuts the engine down and forgets it; nothing when there is
  // none.
  void shut_down();

  // The engine, or nothing.
  engine::Engine* get() const { return engine_.get(); }
  explicit operator bool() const { return engine_ != nullptr; }
  bool busy() const { return engine_ && engine_->is_busy(); }

 private:
  void lend(engine::Engine* engine);

  std::weak_ptr<bool> alive_;
  std::function<void(const engine::Event& event)> apply_;
  std::function<void(const engine::Event& event)> prepare_;
  std::vector<Borrower> borrowers_;
  // Counts the engines built; an event carries the count of the engine that raised it.
  unsigned generation_ = 0;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace vellora::ui
