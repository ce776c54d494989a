#include "window_logic/dialogs/attach_dialog.h"

#include "conversation/file_mentions.h"

namespace vellora::file_search {

void Search::asked(const std::string& query, bool quiet) {
  last_ = query;
  quiet_ = quiet;
}

Outcome Search::answer(const std::string& query, std::size_t results, const std::string& error) {
  Outcome outcome;
  if (!last_ || query != *last_) return outcome;
  outcome.show = true;
  if (results == 0 && !query.empty() && error.empty() && retried_ != query) {
    retried_ = query;
    outcome.retry = true;
    return outcome;
  }
  if (!error.empty()) {
    outcome.say = error;
  } else if (!quiet_) {
    outcome.say = file_mentions::counted(results);
  }
  return outcome;
}

}  // namespace vellora::file_search
