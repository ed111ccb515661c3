// Stand-in of the outside device-configuration library for the tests: it plays a device from a script and
// writes down every call it receives. No network, no device.
//
// The script is the file named by the first argument of QVWENR_OpenDevice, in the stand-in's own folder (the
// driver folder); the log is "standin.log" in the same folder. Script lines ('#' starts a comment):
//   open fail                          QVWENR_OpenDevice answers no handle
//   status <export> <n>                the status of SelectDevice, GetNumberOfInputTrayInfo or GetInputTrayInfo
//   set <attribute> <n>                the status of QVWENR_SetAttribute for that attribute
//   value <attribute> <index|*> <status> <text>
//                                      a value: numbers are read from the text (decimal or 0x hex); "@fill"
//                                      fills the whole string buffer without a terminator
//   tray <first> <second> <paper type>|<second media>
//                                      a tray report (dimensions in thousandths of a millimetre); "@fill" as
//                                      a name fills its field to the end without a terminator
// Log lines: "load", "unload", "open <file> <file>", "set <attribute> <value>", "select <port>|<name>|<text>",
// "get <attribute> <index>", "traycount", "tray <index>", "close". The community name's value is logged as is:
// the test compares it with what it stored.
// DEVCFG_STANDIN_NO_TRAY_INFO builds the library without QVWENR_GetInputTrayInfo.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/core/devcfg_library.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace { namespace MIREL_UNITY_ID {

struct Value {
  std::string name;
  std::string index;  // "*" for any
  DWORD status = 0;
  std::string text;
};

struct Tray {
  int32_t first = 0;
  int32_t second = 0;
  std::string paperType;
  std::string media;
};

struct Device {
  std::string log;
  DWORD selectStatus = 0;
  DWORD trayCountStatus = 0;
  DWORD trayInfoStatus = 0;
  std::vector<std::pair<std::string, DWORD>> setStatus;
  std::vector<Value> values;
  std::vector<Tray> trays;
};

std::string OwnFolder()
{
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) return ".";
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string LogPath()
{
  return OwnFolder() + "/standin.log";
}

void Append(const std::string& path, const std::string& line)
{
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string Trim(const std::string& s)
{
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The next blank-separated word of `rest`, which keeps what follows.
std::string Word(std::string& rest)
{
  rest = Trim(rest);
  const size_t end = rest.find_first_of(" \t");
  std::string word = rest.substr(0, end);
  rest = end == std::string::npos ? std::string() : Trim(rest.substr(end));
  return word;
}

DWORD Number(const std::string& text)
{
  return static_cast<DWORD>(std::strtoll(text.c_str(), nullptr, 0));
}

bool Load(const std::string& path, Device& d, bool& refuse)
{
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
    std::string rest = buffer;
    if (const size_t nl = rest.find('\n'); nl != std::string::npos) rest.erase(nl);
    rest = Trim(rest);
    if (rest.empty() || rest[0] == '#') continue;
    const std::string verb = Word(rest);
    if (verb == "open") {
      refuse = Word(rest) == "fail";
    } else if (verb == "status") {
      const std::string which = Word(rest);
      const DWORD n = Number(Word(rest));
      if (which == "SelectDevice") d.selectStatus = n;
      if (which == "GetNumberOfInputTrayInfo") d.trayCountStatus = n;
      if (which == "GetInputTrayInfo") d.trayInfoStatus = n;
    } else if (verb == "set") {
      const std::string name = Word(rest);
      d.setStatus.emplace_back(name, Number(Word(rest)));
    } else if (verb == "value") {
      Value v;
      v.name = Word(rest);
      v.index = Word(rest);
      v.status = Number(Word(rest));
      v.text = rest;
      d.values.push_back(v);
    } else if (verb == "tray") {
      Tray t;
      t.first = static_cast<int32_t>(std::strtol(Word(rest).c_str(), nullptr, 0));
      t.second = static_cast<int32_t>(std::strtol(Word(rest).c_str(), nullptr, 0));
      const size_t bar = rest.find('|');
      t.paperType = rest.substr(0, bar);
      t.media = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
      d.trays.push_back(t);
    }
  }
  std::fclose(f);
  return true;
}

const Value* Find(const Device& d, const char* name, WORD index)
{
  for (const Value& v : d.values) {
    if (v.name == name && (v.index == "*" || Number(v.index) == index)) return &v;
  }
  return nullptr;
}

Device* Of(HANDLE device)
{
  return static_cast<Device*>(device);
}

DWORD GetNumber(HANDLE device, LPCSTR name, WORD index, DWORD* value)
{
  Device* d = Of(device);
  if (d == nullptr || name == nullptr || value == nullptr) return 1;
  Append(d->log, std::string("get ") + name + " " + std::to_string(index));
  const Value* v = Find(*d, name, index);
  if (v == nullptr) return 2;
  *value = Number(v->text);
  return v->status;
}

// Loading and unloading are logged, so that a test sees the library stay loaded through a session.
__attribute__((constructor)) void OnLoad()
{
  Append(LogPath(), "load");
}

__attribute__((destructor)) void OnUnload()
{
  Append(LogPath(), "unload");
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

STANDIN_EXPORT HANDLE QVWENR_OpenDevice(LPCSTR deviceFile, LPCSTR dataFile, DWORD reserved)
{
  auto* d = new Device;
  d->log = LogPath();
  Append(d->log, std::string("open ") + (deviceFile ? deviceFile : "(null)") + " " + (dataFile ? dataFile : "(null)") +
                     " " + std::to_string(reserved));
  bool refuse = false;
  if (deviceFile == nullptr || std::strchr(deviceFile, '/') != nullptr ||
      !Load(OwnFolder() + "/" + deviceFile, *d, refuse) || refuse) {
    delete d;
    return nullptr;
  }
  return d;
}

STANDIN_EXPORT DWORD QVWENR_SetAttribute(HANDLE device, LPCSTR name, const void* value)
{
  Device* d = Of(device);
  if (d == nullptr || name == nullptr || value == nullptr) return 1;
  const std::string n = name;
  std::string shown;
  if (n == DCL_ATTR_TRY_ADDRESS || n == DCL_ATTR_COMMUNITY) {
    shown = static_cast<const char*>(value);
  } else if (n == DCL_ATTR_LANGUAGE || n == DCL_ATTR_MODE) {
    uint16_t v = 0;
    std::memcpy(&v, value, sizeof v);
    shown = std::to_string(v);
  } else {
    uint32_t v = 0;
    std::memcpy(&v, value, sizeof v);
    shown = std::to_string(v);
  }
  Append(d->log, "set " + n + " " + shown);
  for (const auto& [attribute, status] : d->setStatus) {
    if (attribute == n) return status;
  }
  return 0;
}

STANDIN_EXPORT DWORD QVWENR_SelectDevice(HANDLE device, HWND owner, LPCSTR port, LPCSTR deviceName, LPCSTR text)
{
  Device* d = Of(device);
  if (d == nullptr) return 1;
  Append(d->log, std::string("select ") + (port ? port : "") + "|" + (deviceName ? deviceName : "") + "|" +
                     (text ? text : ""));
  return d->selectStatus;
}

STANDIN_EXPORT DWORD QVWENR_GetValueBoolean(HANDLE device, LPCSTR name, WORD index, DWORD* value)
{
  return GetNumber(device, name, index, value);
}

STANDIN_EXPORT DWORD QVWENR_GetValueInteger(HANDLE device, LPCSTR name, WORD index, DWORD* value)
{
  return GetNumber(device, name, index, value);
}

STANDIN_EXPORT DWORD QVWENR_GetValueUInteger(HANDLE device, LPCSTR name, WORD index, DWORD* value)
{
  return GetNumber(device, name, index, value);
}

STANDIN_EXPORT DWORD QVWENR_GetValueString(HANDLE device, LPCSTR name, WORD index, char* buffer)
{
  Device* d = Of(device);
  if (d == nullptr || name == nullptr || buffer == nullptr) return 1;
  Append(d->log, std::string("get ") + name + " " + std::to_string(index));
  const Value* v = Find(*d, name, index);
  if (v == nullptr) return 2;
  if (v->text == "@fill") {
    std::memset(buffer, 'A', DCL_STRING_BYTES);
  } else {
    std::snprintf(buffer, DCL_STRING_BYTES, "%s", v->text.c_str());
  }
  return v->status;
}

STANDIN_EXPORT DWORD QVWENR_GetNumberOfInputTrayInfo(HANDLE device, DWORD* count)
{
  Device* d = Of(device);
  if (d == nullptr || count == nullptr) return 1;
  Append(d->log, "traycount");
  *count = static_cast<DWORD>(d->trays.size());
  return d->trayCountStatus;
}

#if !defined(DEVCFG_STANDIN_NO_TRAY_INFO)
namespace { namespace MIREL_UNITY_ID {

void PutField(BYTE* buffer, size_t offset, size_t bytes, const std::string& text, char fill)
{
  if (text == "@fill") {
    std::memset(buffer + offset, fill, bytes);
    return;
  }
  std::snprintf(reinterpret_cast<char*>(buffer + offset), bytes, "%s", text.c_str());
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

STANDIN_EXPORT DWORD QVWENR_GetInputTrayInfo(HANDLE device, WORD index, BYTE* buffer)
{
  Device* d = Of(device);
  if (d == nullptr || buffer == nullptr) return 1;
  Append(d->log, "tray " + std::to_string(index));
  if (index >= d->trays.size()) return 2;
  const Tray& t = d->trays[index];
  std::memset(buffer, 0, DCL_TRAY_INFO_BYTES);
  std::memcpy(buffer + DCL_TRAY_FIRST_DIMENSION, &t.first, sizeof t.first);
  std::memcpy(buffer + DCL_TRAY_SECOND_DIMENSION, &t.second, sizeof t.second);
  PutField(buffer, DCL_TRAY_PAPER_TYPE, DCL_TRAY_PAPER_TYPE_BYTES, t.paperType, 'P');
  PutField(buffer, DCL_TRAY_MEDIA, DCL_TRAY_MEDIA_BYTES, t.media, 'M');
  return d->trayInfoStatus;
}
#endif

STANDIN_EXPORT DWORD QVWENR_CloseDevice(HANDLE device)
{
  Device* d = Of(device);
  if (d == nullptr) return 1;
  Append(d->log, "close");
  delete d;
  return 0;
}
