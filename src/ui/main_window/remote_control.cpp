#include "ui/main_window/remote_control.h"

#include <wx/frame.h>

#include "engine/engine.h"
#include "projects/project_tools.h"
#include "ui/lasting_copy.h"
#include "ui/main_window/native_transcript.h"
#include "ui/main_window/window_engine.h"
#include "window_logic/main_window/main_frame.h"

namespace vellora::ui {

std::unique_ptr<TextDialog> explain_dialog(wxWindow* parent, bool copied) {
  return std::make_unique<TextDialog>(parent, REMOTE_EXPLAIN_TITLE, REMOTE_EXPLAIN_HEADING,
                                      "&About Remote Control:", remote_explanation(copied), "About Remote Control",
                                      wxSize(520, 360));
}

void explain_hosting(wxWindow* parent, bool copied) {
  auto dialog = explain_dialog(parent, copied);
  dialog->ShowModal();
}

namespace {

class FrameRemoteSurface final : public RemoteSurface {
 public:
  explicit FrameRemoteSurface(FrameServices& frame) : frame_(frame) {}
  bool has_engine() const override { return frame_.window_engine().get() != nullptr; }
  void request_remote(bool enable, const std::string& name) override {
    if (auto* engine = frame_.window_engine().get()) {
      engine->set_remote_control(enable, enable ? std::optional<std::string>(name) : std::nullopt);
    }
  }
  bool engine_paused() const override { return frame_.engine_paused(); }
  std::string cwd() const override { return frame_.cwd(); }
  void refresh_title() override { frame_.refresh_title(); }
  void set_status(const std::string& text) override { frame_.set_status(text); }
  void notify(const std::string& text, const std::string& speaker) override { frame_.notify(text, speaker); }
  void alert(const std::string& text, const std::string& title) override { frame_.alert(text, title); }
  void send_launcher_opening() override { frame_.logic().on_send(LAUNCHER_OPENING); }
  bool copy_link(const std::string& link) override { return copy_to_clipboard(link); }
  void explain(bool copied) override {
    explain_hosting(&frame_.window(), copied);
    frame_.transcript().focus_input();
  }

 private:
  FrameServices& frame_;
};

}  // namespace

std::unique_ptr<RemoteSurface> remote_surface(FrameServices& frame) {
  return std::make_unique<FrameRemoteSurface>(frame);
}

}  // namespace vellora::ui
