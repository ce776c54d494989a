#include "ui/main_window/window_engine.h"

#include <utility>

#include "ui/gui_post.h"

namespace vellora::ui {

WindowEngine::WindowEngine(std::weak_ptr<bool> alive, std::function<void(const engine::Event& event)> apply)
    : alive_(std::move(alive)), apply_(std::move(apply)) {}

WindowEngine::~WindowEngine() {
  if (engine_) engine_->shutdown();
}

void WindowEngine::prepare_with(std::function<void(const engine::Event& event)> prepare) {
  prepare_ = std::move(prepare);
}

void WindowEngine::lend_to(Borrower borrower) {
  borrowers_.push_back(std::move(borrower));
  if (engine_) borrowers_.back()(engine_.get());
}

void WindowEngine::build(engine::EngineSettings settings, engine::PermissionHandler on_permission) {
  shut_down();
  const unsigned generation = ++generation_;
  auto on_event = [this, alive = alive_, generation, prepare = prepare_](engine::Event&& event) {
    if (prepare) prepare(event);
    post_while_alive(alive, [this, generation, event = std::move(event)] {
      if (generation != generation_ || !engine_) return;
      apply_(event);
    });
  };
  engine_ = std::make_unique<engine::Engine>(std::move(on_event), std::move(on_permission), std::move(settings));
  engine_->start();
  lend(engine_.get());
}

void WindowEngine::shut_down() {
  if (!engine_) return;
  lend(nullptr);
  engine_->shutdown();
  engine_.reset();
}

void WindowEngine::lend(engine::Engine* engine) {
  for (const Borrower& borrower : borrowers_) borrower(engine);
}

}  // namespace vellora::ui
