// The conversation view as a user feels it: showing a reply appended to a 2,000-message
// transcript, and the time from a reply posted to the GUI thread to its notification.
// Baseline in the same run: the same reply appended as plain text to a bare text control.
// Runs on a display (scripts/bench starts it under Xvfb).
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <chrono>
#include <memory>

#include "gui_bench_main.h"
#include "ui/main_window/native_transcript.h"
#include "ui/posix/notice_record.h"

namespace {
const std::string kReply =
    "Here is what changed:\n\n- **parser**: reads `--flag` values\n- tests: see "
    "[the report](https://example.com/r)\n\n```sh\nmake test\n```\n\nAll passing.";

struct Host {
  wxFrame* frame;
  std::unique_ptr<vellora::ui::NativeTranscript> view;
  Host() {
    frame = new wxFrame(nullptr, wxID_ANY, "Vellora", wxDefaultPosition, wxSize(900, 700));
    view = std::make_unique<vellora::ui::NativeTranscript>(
        frame, [](const std::string&) {}, [] {});
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view->widget, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Raise();
    for (int i = 0; i < 400 && !frame->IsActive(); ++i) {
      wxYield();
      wxMilliSleep(5);
    }
    std::vector<std::pair<std::string, std::string>> history;
    for (int i = 0; i < 1000; ++i) {
      history.emplace_back("You", "Question number " + std::to_string(i));
      history.emplace_back("Claude", kReply);
    }
    view->append_many(history, "");
  }
  ~Host() {
    view.reset();
    frame->Destroy();
    wxYield();
  }
};

void BM_AppendReplyTo2000Messages(benchmark::State& state) {
  Host host;
  for (auto _ : state) {
    benchmark::DoNotOptimize(host.view->append("Claude", kReply));
    wxYield();  // let the control paint
  }
}
BENCHMARK(BM_AppendReplyTo2000Messages)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_BaselinePlainAppend(benchmark::State& state) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Baseline", wxDefaultPosition, wxSize(900, 700));
  auto* text = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_RICH2);
  frame->Show();
  wxString history;
  for (int i = 0; i < 1000; ++i) history += "You\nQuestion\n\nClaude\n" + wxString::FromUTF8(kReply) + "\n\n";
  text->SetValue(history);
  for (auto _ : state) {
    text->AppendText(wxString::FromUTF8(kReply));
    wxYield();
  }
  frame->Destroy();
  wxYield();
}
BENCHMARK(BM_BaselinePlainAppend)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_PostedReplyToNotification(benchmark::State& state) {
  Host host;
  if (!host.frame->IsActive()) {
    state.SkipWithError("the window never became active, so it would say nothing");
    return;
  }
  for (auto _ : state) {
    // Not timed: the previous reply's last piece and its 200 ms gap are over.
    state.PauseTiming();
    auto idle = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (std::chrono::steady_clock::now() < idle) wxYield();
    vellora::ui::clear_recorded_notices();
    state.ResumeTiming();
    host.view->widget->CallAfter([&] { host.view->announce_reply(host.view->append("Claude", kReply)); });
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (vellora::ui::recorded_notices().empty()) {
      if (std::chrono::steady_clock::now() > give_up) {
        state.SkipWithError("no notification within 5 seconds");
        return;
      }
      wxYield();
    }
  }
}
BENCHMARK(BM_PostedReplyToNotification)->Unit(benchmark::kMicrosecond)->Iterations(50);
}  // namespace

int main(int argc, char** argv) { return vellora::bench::run_gui_benchmarks(argc, argv, "bench_view"); }
