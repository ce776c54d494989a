// Lending the clipboard for exactly one paste. Entering saves everything the user had on
// it, in every format that is memory rather than a system object, and puts the text there
// marked to stay out of the clipboard history, the cloud clipboard and clipboard monitors
// (typed text can be a password). Giving it back empties it and puts the user's formats
// back, kept out of the history too, or leaves it empty when it was empty. The clipboard
// is held open only for that short work, never across the paste itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "selfdrive/pace.h"

namespace vellora::selfdrive {

// The formats of a clipboard, in its order: (format number, bytes).
using ClipboardFormats = std::vector<std::pair<unsigned, std::string>>;

// Whether a format's contents can be saved: not a handle to a system object (bitmap,
// metafile, palette, owner display and their display forms), and not in the private and
// GDI-object range 512 to 1023.
bool copyable(unsigned format);

class Borrowed {
 public:
  // Saves the user's clipboard and puts `text` on it. Raises ChannelError when the
  // clipboard stays busy through ten tries, or when the text cannot be put on (the user's
  // clipboard is restored first).
  Borrowed(const std::string& text, Pace& pace);
  // Gives the clipboard back when `give_back` was not called; never throws.
  ~Borrowed();
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;

  // Gives the user's clipboard back. When it is busy, a worker keeps trying (20 times,
  // 0.1 s apart) and empties it before putting the user's formats back, so the pasted text
  // is not left there; the answer is then the sentence the step's detail adds. Nothing
  // when it was given back at once. Whatever was copied after the lending (the user's own
  // copy, a password manager's) is left on it, now or in the worker's tries.
  std::optional<std::string> give_back();
  // Gives the user's clipboard back from a worker once `after` has passed (a paste that
  // was stopped may still be read meanwhile), on the same terms as the worker's tries.
  void give_back_later(Seconds after);

 private:
  Pace& pace_;
  ClipboardFormats saved_;
  std::uint32_t lent_sequence_ = 0;  // the clipboard's number right after the lending
  bool given_back_ = false;
};

}  // namespace vellora::selfdrive
