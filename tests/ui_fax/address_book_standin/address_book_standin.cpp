// Stand-in of the outside address-book library for the tests: it answers from a script, keeps its own small
// address-book file and writes down what it was given. No dialog.
//
// The script is "abscript.txt" in the stand-in's own folder (the driver folder); the log is "abstandin.log" in
// the same folder. Script lines, run in order:
//   load                  replaces the array by the recipients of the address-book file (a missing file is
//                         empty; a malformed one ends the call with code 3)
//   save                  writes the array to the address-book file: a temporary file in its folder renamed over it
//   clear                 empties the array
//   add <kind> <option> <destination> <name>
//                         appends a recipient (library send option numbering)
//   fill <n>              appends n numbered recipients, as many as there is room for or more: the library is
//                         trusted to respect the maximum and this shows what happens when it does not
//   count <n>             the count handed back, whatever the array holds
//   unterminated          fills every text field of the first recipient to its end without a terminator
//   code <n>              the answer (default 0)
// Log lines: "call <flags> <maximum> <count> <language> <file>|<key>", then "in <kind> <option> <destination>
// <name>" per recipient received.
// ADDRESS_BOOK_STANDIN_NO_EXPORT builds it without its export.
// Address-book file: the line "MIRELAB 1", then "<kind>\t<option>\t<destination>\t<name>" per recipient.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ui/fax/fax_address_book_library.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

#if defined(ADDRESS_BOOK_STANDIN_NO_EXPORT)
STANDIN_EXPORT int32_t OtherExport() { return 0; }
#else
namespace { namespace MIREL_UNITY_ID {

constexpr char kHeader[] = "MIRELAB 1";

std::string OwnFolder()
{
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) return "./";
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string Field(const char* field, size_t bytes) { return std::string(field, strnlen(field, bytes)); }

void SetField(char* field, size_t bytes, const std::string& text)
{
  std::memset(field, 0, bytes);
  std::memcpy(field, text.data(), std::min(text.size(), bytes - 1));
}

AddressBookRecipient Make(int kind, int option, const std::string& destination, const std::string& name)
{
  AddressBookRecipient r{};
  r.kind = static_cast<uint16_t>(kind);
  r.sendOption = static_cast<uint16_t>(option);
  SetField(r.destination, sizeof r.destination, destination);
  SetField(r.name, sizeof r.name, name);
  return r;
}

// False for a malformed file; a missing file is an empty book.
bool LoadBook(const std::string& path, std::vector<AddressBookRecipient>* book)
{
  book->clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  while (std::getline(in, line)) {
    std::vector<std::string> parts;
    std::stringstream fields(line);
    std::string part;
    while (std::getline(fields, part, '\t')) parts.push_back(part);
    if (parts.size() != 4 || parts[0].empty() || parts[1].empty()) return false;
    char* end = nullptr;
    const long kind = std::strtol(parts[0].c_str(), &end, 10);
    if (*end != 0 || kind < 0 || kind > 0xFFFF) return false;
    const long option = std::strtol(parts[1].c_str(), &end, 10);
    if (*end != 0 || option < 0 || option > 0xFFFF) return false;
    if (parts[2].size() >= AB_DESTINATION_BYTES || parts[3].size() >= AB_NAME_BYTES) return false;
    book->push_back(Make(static_cast<int>(kind), static_cast<int>(option), parts[2], parts[3]));
  }
  return true;
}

bool SaveBook(const std::string& path, const std::vector<AddressBookRecipient>& book)
{
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << kHeader << '\n';
    for (const AddressBookRecipient& r : book)
      out << r.kind << '\t' << r.sendOption << '\t' << Field(r.destination, sizeof r.destination) << '\t'
          << Field(r.name, sizeof r.name) << '\n';
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

STANDIN_EXPORT int32_t FaxRecipShowDialog(void*, const AddressBookBlock* block, uint32_t flags, const void*,
                                          uint32_t maximum, AddressBookRecipient* recipients, int32_t* count,
                                          void*)
{
  const std::string folder = OwnFolder();
  std::ofstream log(folder + "abstandin.log", std::ios::binary | std::ios::app);
  const std::string file = Field(block->filePath, sizeof block->filePath);
  log << "call " << flags << ' ' << maximum << ' ' << *count << ' ' << block->languageId << ' ' << file << '|'
      << Field(block->keyPath, sizeof block->keyPath) << '\n';
  std::vector<AddressBookRecipient> array;
  for (int32_t i = 0; i < *count; ++i) {
    const AddressBookRecipient& r = recipients[i];
    log << "in " << r.kind << ' ' << r.sendOption << ' ' << Field(r.destination, sizeof r.destination) << ' '
        << Field(r.name, sizeof r.name) << '\n';
    array.push_back(r);
  }

  int32_t code = AB_RESULT_OK;
  long handedBack = 0;
  bool countGiven = false;
  bool unterminated = false;
  std::ifstream script(folder + "abscript.txt", std::ios::binary);
  std::string line;
  while (std::getline(script, line)) {
    std::stringstream words(line);
    std::string word;
    words >> word;
    if (word == "load") {
      if (!LoadBook(file, &array)) return AB_RESULT_REFUSED_3;
    } else if (word == "save") {
      if (!SaveBook(file, array)) return AB_RESULT_REFUSED_1;
    } else if (word == "clear") {
      array.clear();
    } else if (word == "add") {
      int kind = 0, option = 0;
      std::string destination, name;
      words >> kind >> option >> destination >> name;
      array.push_back(Make(kind, option, destination, name));
    } else if (word == "fill") {
      int n = 0;
      words >> n;
      for (int i = 0; i < n; ++i) array.push_back(Make(0, 0, std::to_string(1000 + i), "n" + std::to_string(i)));
    } else if (word == "count") {
      words >> handedBack;
      countGiven = true;
    } else if (word == "unterminated") {
      unterminated = true;
    } else if (word == "code") {
      words >> code;
    }
  }
  if (unterminated && !array.empty()) {
    AddressBookRecipient& r = array.front();
    std::memset(r.destination, '7', sizeof r.destination);
    std::memset(r.name, 'N', sizeof r.name);
    std::memset(r.company, 'C', sizeof r.company);
    std::memset(r.boxCode, 'B', sizeof r.boxCode);
    std::memset(r.codeList, 'L', sizeof r.codeList);
    std::memset(r.extraText1, 'X', sizeof r.extraText1);
    std::memset(r.extraText2, 'Y', sizeof r.extraText2);
  }
  // Never more than the room the driver promised for the maximum.
  const size_t written = std::min<size_t>(array.size(), maximum);
  for (size_t i = 0; i < written; ++i) recipients[i] = array[i];
  *count = countGiven ? static_cast<int32_t>(handedBack) : static_cast<int32_t>(written);
  return code;
}
#endif
