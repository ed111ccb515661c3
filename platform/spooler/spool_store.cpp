// The spooler's store and handle table: where printers, forms and jobs live, how a printer record is read,
// and the packer of answers.
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>

#include "../src/layer_root.h"
#include "spooler_internal.h"
#include "win/layer.h"
#include "win/registry.h"

// Seams of the system family, bound when it is linked in.
extern "C" BOOL plat_IsAdministrator() __attribute__((weak));
// Weak, so when the function is not linked its address is null; IsAdministrator and UserName test
// that address before they call.
extern "C" BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) __attribute__((weak));

namespace spool {

namespace {

constexpr DWORD kUserNameChars = 257;

// Guards the set in Handles(): each function below that reads or changes the set holds this lock
// while it does.
std::mutex g_handleLock;
std::set<PrinterHandle*>& Handles()
{
  // Allocated once and never freed, so the table still exists while static destructors run at
  // process exit.
  static auto* handles = new std::set<PrinterHandle*>();
  return *handles;
}

std::string SpoolFolderPath()
{
  // The root is asked for again on each call and nothing is cached, so later paths follow a
  // changed root; with no root the folder is ./spool.
  const char* root = plat_GetRoot();
  return std::string(root != nullptr ? root : ".") + "/spool";
}

}  // namespace

// The hive makes its folder at its first write, walking down from the root without following links.
regstore::Hive* Store()
{
  return regstore::OpenHive(SpoolFolderPath() + "/spooler.hive");
}

std::string JobFolder()
{
  return SpoolFolderPath() + "/jobs";
}

int OpenJobFolder(bool create, std::string* where)
{
  return regstore::OpenFolder(JobFolder(), create, where);
}

// `\\srv\laser` becomes `,,srv,laser`. The mapping cannot be undone, since a comma may have been
// there from the start, so the real name is read from the key's Name value.
std::u16string PrinterKeyName(std::u16string_view printerName)
{
  std::u16string key(printerName);
  for (char16_t& c : key) {
    if (c == u'\\') c = u',';
  }
  return key;
}

regstore::Key* FindPrinterKey(regstore::View& view, std::u16string_view printerName)
{
  regstore::Key* printers = regstore::FindSubkey(view.root, kPrintersKey);
  if (printers == nullptr || printerName.empty()) return nullptr;
  return regstore::FindSubkey(*printers, PrinterKeyName(printerName));
}

regstore::Key* HandlePrinterKey(regstore::View& view, const PrinterHandle& handle)
{
  if (handle.server) return nullptr;
  regstore::Key* key = FindPrinterKey(view, handle.name);
  // A name match is not enough: a printer deleted and made again under the same name has a key
  // with another serial, and the old handle must not reach it.
  return key != nullptr && key->serial == handle.serial ? key : nullptr;
}

// Joins bytes low first, so 42 30 gives U+3042, and an odd last byte is dropped. Zeros at the end
// are stripped but inner ones stay, which keeps the separators of DependentFiles. A missing value
// and an empty string both answer empty.
std::u16string GetString(regstore::Key& key, std::u16string_view name)
{
  regstore::Value* v = regstore::FindValue(key, name);
  if (v == nullptr) return {};
  std::u16string text(v->data.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(v->data[2 * i] | v->data[2 * i + 1] << 8);
  }
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

DWORD GetDword(regstore::Key& key, std::u16string_view name, DWORD fallback)
{
  regstore::Value* v = regstore::FindValue(key, name);
  // The size must match exactly; the value's type is not looked at.
  if (v == nullptr || v->data.size() != sizeof(DWORD)) return fallback;
  DWORD out = 0;
  std::memcpy(&out, v->data.data(), sizeof out);
  return out;
}

// Stores the low byte of each unit first, as GetString expects: "ab" becomes 61 00 62 00 00 00.
// One zero unit is added whatever the type, so a list that ends in two must bring the other in
// `text`.
void PutString(regstore::View& view, regstore::Key& key, std::u16string_view name, std::u16string_view text,
               DWORD type)
{
  std::vector<BYTE> bytes;
  bytes.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<BYTE>(c));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  regstore::PutValue(view, key, name, type, bytes.data(), bytes.size());
}

void PutDword(regstore::View& view, regstore::Key& key, std::u16string_view name, DWORD v)
{
  BYTE bytes[sizeof(DWORD)];
  std::memcpy(bytes, &v, sizeof v);
  regstore::PutValue(view, key, name, REG_DWORD, bytes, sizeof bytes);
}

// Leaves out.jobs as it was: jobs lie under their own key, and CountJobs needs the view to reach
// them.
void ReadPrinterRecord(regstore::Key& key, PrinterRecord& out)
{
  out.name = GetString(key, u"Name");
  out.port = GetString(key, u"Port");
  out.driver = GetString(key, u"Driver");
  out.driverPath = GetString(key, u"DriverPath");
  out.dataFile = GetString(key, u"DataFile");
  out.configFile = GetString(key, u"ConfigFile");
  out.helpFile = GetString(key, u"HelpFile");
  out.dependentFiles = GetString(key, u"DependentFiles");
  out.comment = GetString(key, u"Comment");
  out.location = GetString(key, u"Location");
  out.share = GetString(key, u"Share");
  out.attributes = GetDword(key, u"Attributes");
  out.status = GetDword(key, u"Status");
  regstore::Value* dm = regstore::FindValue(key, u"DevMode");
  out.devMode = dm != nullptr ? dm->data : std::vector<BYTE>();
  out.serial = key.serial;
}

DWORD CountJobs(regstore::View& view, std::u16string_view printerName)
{
  regstore::Key* jobs = regstore::FindSubkey(view.root, kJobsKey);
  if (jobs == nullptr) return 0;
  DWORD count = 0;
  for (auto& job : jobs->subkeys) {
    if (SameName(GetString(*job, u"Printer"), printerName)) ++count;
  }
  return count;
}

PrinterHandle* LookupHandle(HANDLE h)
{
  std::lock_guard<std::mutex> guard(g_handleLock);
  auto* handle = static_cast<PrinterHandle*>(h);
  // The table is searched before the magic is read, so a value that was never registered, or is no
  // longer, is not dereferenced.
  if (h == nullptr || Handles().count(handle) == 0 || handle->magic != kPrinterMagic) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return handle;
}

HANDLE RegisterHandle(PrinterHandle* handle)
{
  std::lock_guard<std::mutex> guard(g_handleLock);
  Handles().insert(handle);
  return handle;
}

bool UnregisterHandle(PrinterHandle* handle)
{
  std::lock_guard<std::mutex> guard(g_handleLock);
  // Only takes the pointer out of the table; the object is not deleted here. If two threads close
  // the same handle, one gets true and the other false.
  return Handles().erase(handle) != 0;
}

bool LiveProgress(DWORD jobId, DWORD& pages, std::uint64_t& bytes)
{
  std::lock_guard<std::mutex> guard(g_handleLock);
  for (const PrinterHandle* handle : Handles()) {
    // Zero means no document, and idle handles hold it, so a request for job 0 must match none of
    // them.
    if (handle->jobId != jobId || jobId == 0) continue;
    pages = handle->pages;
    bytes = handle->written;
    return true;
  }
  return false;
}

bool IsAdministrator()
{
  return plat_IsAdministrator == nullptr || plat_IsAdministrator() != FALSE;
}

std::u16string UserName()
{
  if (GetUserNameW != nullptr) {
    WCHAR name[kUserNameChars] = {};
    DWORD chars = kUserNameChars;
    if (GetUserNameW(name, &chars) && name[0] != 0) return std::u16string(name);
  }
  return u"user";
}

bool MayAdminister(const PrinterHandle& handle)
{
  // The right needed depends on the kind of handle, and it is tested against the access kept in
  // the handle, not against the current user.
  const ACCESS_MASK need = handle.server ? SERVER_ACCESS_ADMINISTER : PRINTER_ACCESS_ADMINISTER;
  return (handle.access & need) != 0;
}

// The position advances the same with or without a base, so both passes must make the same calls
// with the same sizes; nothing here checks the buffer's end. The measuring pass answers null even
// for text that will be written.
LPWSTR Packer::String(std::u16string_view text, bool nullIfEmpty)
{
  if (nullIfEmpty && text.empty()) return nullptr;
  // Rounds up to an even offset: from 41, "abc" starts at 42, takes 8 bytes with its zero, and
  // leaves the position at 50.
  pos_ = (pos_ + 1) & ~static_cast<std::size_t>(1);
  const std::size_t bytes = (text.size() + 1) * sizeof(WCHAR);
  LPWSTR out = nullptr;
  if (base_ != nullptr) {
    out = reinterpret_cast<LPWSTR>(base_ + pos_);
    if (!text.empty()) std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
    out[text.size()] = 0;
  }
  pos_ += bytes;
  return out;
}

BYTE* Packer::Blob(const void* data, std::size_t bytes, std::size_t align)
{
  // Aligns the offset, not the address, so the result is only as aligned as the base. With align
  // 4, 13 becomes 16 and 16 stays; align must not be 0.
  pos_ = (pos_ + align - 1) / align * align;
  BYTE* out = nullptr;
  if (base_ != nullptr) {
    out = base_ + pos_;
    if (bytes != 0) std::memcpy(out, data, bytes);
  }
  pos_ += bytes;
  return out;
}

std::string GetJobFile(regstore::Key& job)
{
  std::string file;
  for (char16_t c : GetString(job, u"File")) file.push_back(static_cast<char>(c));
  return file;
}

void PutJobFile(regstore::View& view, regstore::Key& job, const std::string& hostPath)
{
  std::u16string units;
  // Read as unsigned so that a byte such as 0xE3 is stored as 00E3, without sign extension where
  // char is signed.
  for (unsigned char c : hostPath) units.push_back(c);
  PutString(view, job, u"File", units);
}

std::string SpoolFileName(const std::string& hostPath)
{
  const std::string folder = JobFolder() + "/";
  // The comparison is purely textual, and the folder path alone yields no name because something
  // must follow its slash.
  if (hostPath.size() <= folder.size() || hostPath.compare(0, folder.size(), folder) != 0) return {};
  const std::string name = hostPath.substr(folder.size());
  // A further slash would lead below the job folder, and the dot names are folders, not job files.
  if (name.find('/') != std::string::npos || name == "." || name == "..") return {};
  return name;
}

bool RemoveSpoolFile(const std::string& hostPath)
{
  const std::string name = SpoolFileName(hostPath);
  if (name.empty()) return false;
  // Removed by name inside the job folder reached without links: a folder replaced by a link loses nothing of
  // the place it points to, and a link planted under the name goes itself, never what it points to.
  const int fd = OpenJobFolder(false, nullptr);
  if (fd < 0) return false;
  // Without flags unlinkat does not remove a directory, so such a name answers false.
  const bool removed = unlinkat(fd, name.c_str(), 0) == 0;
  close(fd);
  return removed;
}

BOOL Fail(DWORD error)
{
  SetLastError(error);
  return FALSE;
}

}  // namespace spool
