// The conversation view's links: the link effect given to their ranges, a click, and the
// list of a message's links.
#include "ui/main_window/native_transcript.h"

#include "ui/wx_text.h"

#include <wx/choicdlg.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <cctype>

#include "chat/markdown.h"
#include "chat/transcript.h"
#include "platform/shell.h"

namespace vellora::ui {

void NativeTranscript::give_links(std::size_t upto, std::optional<std::chrono::milliseconds> budget) {
  const auto& links = model_.links();
  upto = std::min(upto, links.size());
  const auto started = std::chrono::steady_clock::now();
  while (links_drawn_ < upto) {
    const std::size_t end = budget ? std::min(upto, links_drawn_ + LINK_BATCH) : upto;
    std::vector<std::pair<long, long>> ranges;
    ranges.reserve(end - links_drawn_);
    for (std::size_t i = links_drawn_; i < end; ++i) ranges.emplace_back(links[i].start, links[i].end);
    chat_->set_links(ranges);
    links_drawn_ = end;
    if (budget && std::chrono::steady_clock::now() - started >= *budget) break;
  }
}

void NativeTranscript::on_link(long position) {
  if (auto link = model_.link_at(position)) open_link(link->item.url);
}

void NativeTranscript::open_link(const std::string& address) {
  // The scheme in any letter case: "HTTPS://" opens like "https://".
  std::string scheme_lowered = address;
  auto colon = scheme_lowered.find(':');
  for (std::size_t i = 0; i < colon && i < scheme_lowered.size(); ++i) {
    scheme_lowered[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(scheme_lowered[i])));
  }
  if (!chat::has_link_scheme(scheme_lowered)) return;
  bool opened = false;
  try {
    opened = platform::open_address(address);
  } catch (...) {
  }
  announce(opened ? "Opening the link in your browser." : "Could not open that link.");
}

void NativeTranscript::choose_link() {
  std::optional<std::size_t> here;
  if (focus_in_chat()) here = caret_message();
  auto [anchors, from_here] = chat::scoped(model_.links(), here);
  if (anchors.empty()) {
    announce(here ? "No links in this message." : "No links in Claude's replies.");
    return;
  }
  wxArrayString entries;
  for (const auto& a : anchors) {
    const auto& link = a.item;
    entries.Add(wx(link.text == link.url ? link.url : link.text + ", " + link.url));
  }
  wxSingleChoiceDialog dialog(wxGetTopLevelParent(widget),
                              from_here ? "Links in this message:" : "Links in the latest reply:", "Links", entries);
  if (dialog.ShowModal() != wxID_OK) return;
  int chosen = dialog.GetSelection();
  if (chosen >= 0 && static_cast<std::size_t>(chosen) < anchors.size()) open_link(anchors[chosen].item.url);
}

}  // namespace vellora::ui
