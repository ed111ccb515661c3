// The fault points of --fault, armed on the layer's seams for one run.
#include "host/fault_point.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "win/error.h"
#include "win/files.h"
#include "win/spooler.h"

namespace {

// Turns a text such as "lock:2:EIO" into a fault armed on the platform layer. Parse splits the
// text at colons and fills a FaultPoint; checking discards that result, while arming parses again
// and calls the injection function for the kind. No parsed fault is kept between calls, so
// disarming resets all three injection points whichever one was armed.
struct HostErrorName {
  const char* name;
  int code;
};

// The failures an open of a lock file meets when the machine runs short (descriptors, disk) or misbehaves.
constexpr HostErrorName kHostErrors[] = {{"EIO", EIO},       {"EMFILE", EMFILE}, {"ENFILE", ENFILE},
                                         {"EACCES", EACCES}, {"ENOSPC", ENOSPC}, {"EINTR", EINTR}};

enum class Kind { kNone, kFull, kKill, kSpool, kLock };

struct FaultPoint {
  Kind kind = Kind::kNone;
  unsigned long skip = 0;
  // Depends on the kind: the byte count for a kill, the errno value for a lock; the other kinds
  // leave it 0.
  unsigned long value = 0;
  std::string only;  // a full disk or a kill met only by the files whose path holds this text
};

// The words of a text split at ':'.
std::vector<std::string> Split(const std::string& text)
{
  // Empty words are kept: "full:2:" gives "full", "2" and "", which lets Parse refuse a FILE that
  // is present but empty. An empty text gives one empty word.
  std::vector<std::string> words;
  size_t start = 0;
  while (true) {
    const size_t colon = text.find(':', start);
    words.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) return words;
    start = colon + 1;
  }
}

bool Number(const std::string& word, unsigned long* value)
{
  // Digits only, because strtoul would also take signs and leading blanks. Nine digits at most, so
  // the largest value, 999999999, fits a DWORD and the later casts lose nothing.
  if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = std::strtoul(word.c_str(), nullptr, 10);
  return true;
}

bool Parse(const std::string& text, FaultPoint* point)
{
  const std::vector<std::string> words = Split(text);
  // The skip count is stored before the kind is known, so a refused text can leave the point
  // partly filled; callers use it only when Parse answers true.
  if (words.size() < 2 || !Number(words[1], &point->skip)) return false;
  const std::string& kind = words[0];
  if (kind == "spool" && words.size() == 2) {
    point->kind = Kind::kSpool;
    return true;
  }
  if (kind == "full" && words.size() <= 3) {
    point->kind = Kind::kFull;
    if (words.size() == 3) point->only = words[2];
    return words.size() == 2 || !words[2].empty();
  }
  if (kind == "kill" && words.size() <= 4) {
    point->kind = Kind::kKill;
    if (words.size() == 4) point->only = words[3];
    // "kill:5" leaves the byte count 0, "kill:5:100" sets it to 100, and "kill:5:100:job" also
    // limits the fault to paths holding "job". The FILE part cannot contain a colon, as that would
    // make a fifth word.
    return words.size() == 2 || (Number(words[2], &point->value) && (words.size() == 3 || !words[3].empty()));
  }
  if (kind == "lock" && words.size() == 3) {
    for (const HostErrorName& row : kHostErrors) {
      if (words[2] != row.name) continue;
      point->kind = Kind::kLock;
      point->value = static_cast<unsigned long>(row.code);
      return true;
    }
  }
  return false;
}

}  // namespace

bool host_CheckFaultPoint(const std::string& text)
{
  FaultPoint point;
  return Parse(text, &point);
}

void host_ArmFaultPoint(const std::string& text)
{
  FaultPoint point;
  // A text that does not parse arms nothing and reports nothing, so it has to go through
  // host_CheckFaultPoint first if the user is to be told.
  if (text.empty() || !Parse(text, &point)) return;
  const auto skip = static_cast<DWORD>(point.skip);
  switch (point.kind) {
    case Kind::kFull:
      plat_InjectFileWriteFaultOn(point.only.c_str(), PLAT_WRITE_FAULT_FAIL, skip, ERROR_DISK_FULL);
      break;
    case Kind::kKill:
      plat_InjectFileWriteFaultOn(point.only.c_str(), PLAT_WRITE_FAULT_KILL, skip, static_cast<DWORD>(point.value));
      break;
    case Kind::kSpool: plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_FAIL, skip, ERROR_DISK_FULL); break;
    case Kind::kLock: plat_InjectStoreLockFault(skip, static_cast<int>(point.value)); break;
    case Kind::kNone: break;
  }
}

void host_DisarmFaultPoints()
{
  plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
  plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
  plat_InjectStoreLockFault(0, 0);
}
