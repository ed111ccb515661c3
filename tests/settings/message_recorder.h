// A recording stand-in of the user-interface message services for the constraint tests: every request to
// show something is kept, answers are scripted, value records are written as the real service writes them.
#pragma once

#include <string>
#include <vector>

#include "settings/message_services.h"

namespace msgrec {

struct Call {
  std::string name;
  int kind = 0;                // poster kinds; the outcome code of the change set otherwise
  WORD id = 0;                 // the request's setting id
  std::vector<WORD> ids;       // related ids, changed ids or the set's involved ids
};

struct Recorder {
  std::vector<Call> calls;
  int answer = 0;              // returned by the prompts (0 OK, 1 Cancel)
  std::u16string text = u"changed";  // text of the built messages
  int buildResult = 1;
};

Recorder& Get();
// Installs the services table (and clears the record) for the life of the guard.
struct Installed {
  Installed();
  ~Installed();
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
};

}  // namespace msgrec
