// A reply's markdown: rendered to runs, placed in a transcript, written as RTF, and reduced
// to speech and cut into spoken pieces.
#include <cstdlib>

#include "chat/markdown.h"
#include "chat/reply_speech.h"
#include "chat/rtf.h"
#include "chat/transcript.h"
#include "fuzz_input.h"

using namespace vellora::chat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vellora::fuzz::Input in(data, size);
  const std::uint8_t mode = in.byte();
  const std::size_t limit = 1 + in.byte() * 8;
  const std::string_view text = in.rest();

  // The positions are counted as the text is written: they must agree with the text.
  const Rendered r = render(text);
  if (r.length != static_cast<Position>(units(r.text()))) std::abort();
  for (const Link& l : r.links)
    if (r.between(l.start, l.end) != l.text) std::abort();
  for (const Item& i : r.items)
    if (r.between(i.start, i.end) != i.text) std::abort();
  (void)rtf::document(r.runs, "Segoe UI", 10.5, std::nullopt);
  (void)render_plain(text);

  Transcript transcript;
  transcript.responses_only = mode & 1;
  transcript.show_thinking = mode & 2;
  (void)transcript.add("Claude", text);
  (void)transcript.add("You", text.substr(0, text.size() / 2));
  (void)transcript.matches(text.substr(0, 3));
  for (Position p = 0; p < static_cast<Position>(text.size()); p += 1 + static_cast<Position>(text.size() / 8)) {
    (void)transcript.link_at(p);
    (void)transcript.code_at(p);
    (void)transcript.message_at(p);
  }
  (void)rtf::document(transcript, "Segoe UI", 10.5, std::nullopt);

  const std::string spoken = markdown_to_speech(text);
  for (const std::string& piece : chunks(spoken, limit)) (void)piece;
  return 0;
}
