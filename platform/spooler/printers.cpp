// Printers: installation by the layer, handles with access rights, the printer and driver information levels
// and enumeration.
#include <atomic>
#include <cstddef>

#include "spooler_internal.h"
#include "win/registry.h"

namespace {

using spool::Fail;
using spool::Packer;
using spool::PrinterHandle;
using spool::PrinterRecord;

// These five bits are requests rather than rights: MapAccess strips them and puts concrete rights
// in their place, so they do not end up in a handle.
constexpr ACCESS_MASK kGenericRead = 0x80000000;
constexpr ACCESS_MASK kGenericWrite = 0x40000000;
constexpr ACCESS_MASK kGenericExecute = 0x20000000;
constexpr ACCESS_MASK kGenericAll = 0x10000000;
constexpr ACCESS_MASK kMaximumAllowed = 0x02000000;
// Rights only an administrator gets: administer, and delete / write-DAC / write-owner of the standard rights.
constexpr ACCESS_MASK kAdminRights = SERVER_ACCESS_ADMINISTER | PRINTER_ACCESS_ADMINISTER | 0x00010000 |
                                     0x00040000 | 0x00080000;
constexpr DWORD kEnumIcon8 = 0x00040000;  // PRINTER_ENUM_ICON8: the flag GetPrinter level 1 answers
constexpr DWORD kDriverVersion = 3;
constexpr DWORD kDefaultPriority = 1;
constexpr DWORD kDeviceNotSelectedTimeout = 15000;
constexpr DWORD kTransmissionRetryTimeout = 45000;
constexpr char16_t kDefaultPort[] = u"FILE:";
constexpr char16_t kPrintProcessor[] = u"WinPrint";
constexpr char16_t kDatatype[] = u"RAW";
constexpr char16_t kDriverFolderForDirectory[] = u"C:\\Windows\\System32\\spool\\drivers\\x64";
constexpr std::size_t kMaxPrinterNameChars = 220;
// The smallest dmSize that still covers dmFields. That field starts at byte 72, after the 64-byte
// device name and four WORDs, which makes the minimum 76.
constexpr std::size_t kMinDevModeBytes = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

// Turns a requested mask into concrete printer or server rights. Specific bits pass through
// unchanged; kGenericRead on a printer, for instance, becomes PRINTER_ACCESS_USE. It refuses
// nothing itself: OpenPrinterW compares the result with kAdminRights.
ACCESS_MASK MapAccess(ACCESS_MASK access, bool server)
{
  ACCESS_MASK out = access & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll | kMaximumAllowed);
  const ACCESS_MASK use = server ? SERVER_ACCESS_ENUMERATE : PRINTER_ACCESS_USE;
  const ACCESS_MASK all = server ? (0x000F0000 | SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE)
                                 : PRINTER_ALL_ACCESS;
  if (access & (kGenericRead | kGenericWrite | kGenericExecute)) out |= use;
  if (access & kGenericAll) out |= all;
  // Unlike kGenericAll, which brings in administrative rights for anybody and then fails in
  // OpenPrinterW for a non-administrator, this bit adapts to the user and does not cause a refusal
  // by itself.
  if (access & kMaximumAllowed) out |= spool::IsAdministrator() ? all : use;
  // A request for no rights at all, as when OpenPrinterW gets no defaults, still yields a usable
  // handle.
  if (out == 0) out = use;
  return out;
}

// A file of the driver as a Windows path: plain names live in the driver folder.
std::u16string DriverFilePath(const std::u16string& file)
{
  // A backslash or colon marks a name that already carries a path. An empty name stays empty,
  // since adding the folder would turn "no file" into the path of a directory.
  if (file.empty() || file.find(u'\\') != std::u16string::npos || file.find(u':') != std::u16string::npos) {
    return file;
  }
  return std::u16string(PLAT_SPOOL_DRIVER_FOLDER) + u"\\" + file;
}

// Applies DriverFilePath to every name of a zero-separated list. The names a.dll and b.dll come
// out as two full paths in the same order, each followed by a zero.
std::u16string DependentPaths(const std::u16string& list)
{
  std::u16string out;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(u'\0', start);
    // The last name needs no zero after it, because plat_AddPrinter stores the list without the
    // final one.
    if (end == std::u16string::npos) end = list.size();
    // Empty pieces are dropped: an empty name in the output would end the list early for whoever
    // reads it.
    if (end > start) {
      out += DriverFilePath(list.substr(start, end - start));
      out.push_back(u'\0');
    }
    start = end + 1;
  }
  return out;  // Packer::String adds the list's final zero
}

bool IsConnection(const PrinterRecord& p)
{
  return (p.attributes & PRINTER_ATTRIBUTE_NETWORK) != 0;
}

std::u16string ServerOf(const PrinterRecord& p)
{
  // A connection is named "\\server\printer"; its server part is "\\server".
  if (!IsConnection(p) || p.name.size() < 3 || p.name.compare(0, 2, u"\\\\") != 0) return {};
  // The search starts behind the two leading backslashes. In "\\srv\prn" it finds index 5, and the
  // first five characters are "\\srv".
  std::size_t slash = p.name.find(u'\\', 2);
  return slash == std::u16string::npos ? std::u16string() : p.name.substr(0, slash);
}

// Size of the fixed structure of a level. 0 stands for an unsupported level, which GetPrinterW and
// EnumPrintersW turn into ERROR_INVALID_LEVEL; a level added here needs a case in PackPrinter too.
std::size_t RecordBytes(DWORD level)
{
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1W);
    case 2: return sizeof(PRINTER_INFO_2W);
    case 4: return sizeof(PRINTER_INFO_4W);
    case 5: return sizeof(PRINTER_INFO_5W);
    default: return 0;
  }
}

// Packs one printer record of `level` at `slot` (null while measuring).
void PackPrinter(Packer& packer, DWORD level, const PrinterRecord& p, BYTE* slot)
{
  // Every case makes the same packer calls with or without a slot, so that the measured size
  // matches what is written later. The structure is filled locally and copied with memcpy because
  // the slot may be unaligned.
  switch (level) {
    case 1: {
      PRINTER_INFO_1W info{};
      info.Flags = kEnumIcon8;
      // The description joins name, driver and location with commas, and an empty location leaves
      // a trailing comma.
      info.pDescription = packer.String(p.name + u"," + p.driver + u"," + p.location);
      info.pName = packer.String(p.name);
      info.pComment = packer.String(p.comment);
      if (slot != nullptr) std::memcpy(slot, &info, sizeof info);
      break;
    }
    case 2: {
      PRINTER_INFO_2W info{};
      const std::u16string server = ServerOf(p);
      info.pServerName = packer.String(server, true);
      info.pPrinterName = packer.String(p.name);
      info.pShareName = packer.String(p.share);
      info.pPortName = packer.String(p.port);
      info.pDriverName = packer.String(p.driver);
      info.pComment = packer.String(p.comment);
      info.pLocation = packer.String(p.location);
      info.pSepFile = packer.String(u"");
      info.pPrintProcessor = packer.String(kPrintProcessor);
      info.pDatatype = packer.String(kDatatype);
      info.pParameters = packer.String(u"");
      // A printer without a stored DEVMODE answers a null pointer instead of the address of an
      // empty block.
      info.pDevMode = p.devMode.empty()
                          ? nullptr
                          : reinterpret_cast<LPDEVMODEW>(packer.Blob(p.devMode.data(), p.devMode.size(), 8));
      info.Attributes = p.attributes;
      info.Priority = kDefaultPriority;
      info.Status = p.status;
      // The job count is not read with the record: LoadPrinter and EnumPrintersW fill it from
      // CountJobs.
      info.cJobs = p.jobs;
      if (slot != nullptr) std::memcpy(slot, &info, sizeof info);
      break;
    }
    case 4: {
      PRINTER_INFO_4W info{};
      info.pPrinterName = packer.String(p.name);
      info.pServerName = packer.String(ServerOf(p), true);
      info.Attributes = p.attributes;
      if (slot != nullptr) std::memcpy(slot, &info, sizeof info);
      break;
    }
    case 5: {
      PRINTER_INFO_5W info{};
      info.pPrinterName = packer.String(p.name);
      info.pPortName = packer.String(p.port);
      info.Attributes = p.attributes;
      info.DeviceNotSelectedTimeout = kDeviceNotSelectedTimeout;
      info.TransmissionRetryTimeout = kTransmissionRetryTimeout;
      if (slot != nullptr) std::memcpy(slot, &info, sizeof info);
      break;
    }
    default:
      break;
  }
}

// Reads the handle's printer; FALSE with the last error when the handle or the printer is gone.
BOOL LoadPrinter(HANDLE hPrinter, PrinterHandle*& handle, PrinterRecord& record)
{
  handle = spool::LookupHandle(hPrinter);
  // There is no Fail here, so the last error that LookupHandle left stands.
  if (handle == nullptr) return FALSE;
  if (handle->server) return Fail(ERROR_INVALID_HANDLE);
  bool found = false;
  LONG rc = regstore::TransactRead(spool::Store(), [&](regstore::View& view) -> LONG {
    regstore::Key* key = spool::HandlePrinterKey(view, *handle);
    // A missing printer ends the transaction with 0 and leaves found false. That separates it from
    // a store error, which arrives as a non-zero rc.
    if (key == nullptr) return 0;
    spool::ReadPrinterRecord(*key, record);
    // Counting inside the same transaction makes the number fit the record just read.
    record.jobs = spool::CountJobs(view, record.name);
    found = true;
    return 0;
  });
  if (rc != 0) return Fail(static_cast<DWORD>(rc));
  return found ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

bool ValidPrinterName(std::u16string_view name, DWORD attributes)
{
  // PackPrinter puts commas between name, driver and location in the level 1 description, so a
  // comma within a name would make that text ambiguous.
  if (name.empty() || name.size() > kMaxPrinterNameChars || name.find(u',') != std::u16string_view::npos) {
    return false;
  }
  if ((attributes & PRINTER_ATTRIBUTE_NETWORK) != 0) {
    // "\\server\printer": two leading backslashes, one more between non-empty parts.
    if (name.size() < 5 || name.substr(0, 2) != u"\\\\") return false;
    // The shortest valid name is "\\s\p": the separator is at index 3, so the server part is not
    // empty, and index 4 is still inside the five characters. "\\srv\a\b" fails because of its
    // third part.
    std::size_t slash = name.find(u'\\', 2);
    return slash != std::u16string_view::npos && slash > 2 && slash + 1 < name.size() &&
           name.find(u'\\', slash + 1) == std::u16string_view::npos;
  }
  // A name without the network attribute may hold no backslash, so it cannot take the form of a
  // connection.
  return name.find(u'\\') == std::u16string_view::npos;
}

// Byte size of a caller's DEVMODE, or 0 when its size fields are not plausible.
std::size_t DevModeBytes(const DEVMODEW* dm)
{
  // Just the two size fields are read, bytewise, because the pointer may be unaligned and the
  // block may be shorter than a full DEVMODEW.
  WORD size = 0;
  WORD extra = 0;
  std::memcpy(&size, reinterpret_cast<const BYTE*>(dm) + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, reinterpret_cast<const BYTE*>(dm) + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  if (size < kMinDevModeBytes || size > sizeof(DEVMODEW)) return 0;
  // The sum is formed in size_t, where two WORD values cannot overflow; dmSize 220 with
  // dmDriverExtra 100 gives 320. SetPrinterW and plat_AddPrinter copy that many bytes, so the
  // caller's block must really be that long.
  return static_cast<std::size_t>(size) + extra;
}

// A null or empty environment means the one this layer serves; another name is accepted if
// SameName matches it to PLAT_SPOOL_ENVIRONMENT.
bool CheckEnvironment(LPCWSTR environment)
{
  return environment == nullptr || *environment == 0 || spool::SameName(environment, PLAT_SPOOL_ENVIRONMENT);
}

}  // namespace

WINBASEAPI BOOL OpenPrinterW(LPCWSTR pPrinterName, LPHANDLE phPrinter, const PRINTER_DEFAULTSW* pDefault)
{
  if (phPrinter == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *phPrinter = nullptr;
  const std::u16string name = regstore::FromNullable(pPrinterName);
  // An empty name opens the print server itself. Such a handle carries no printer name, and
  // functions that need a printer reject it.
  const bool server = name.empty();
  const ACCESS_MASK access = MapAccess(pDefault != nullptr ? pDefault->DesiredAccess : 0, server);
  // This comes before the printer is looked up, so a user without the rights gets
  // ERROR_ACCESS_DENIED even for a name that does not exist.
  if ((access & kAdminRights) != 0 && !spool::IsAdministrator()) return Fail(ERROR_ACCESS_DENIED);
  // The object belongs to this function until RegisterHandle takes it, so the failure path below
  // has to delete it.
  auto* handle = new PrinterHandle();
  handle->server = server;
  handle->access = access;
  if (!server) {
    bool found = false;
    LONG rc = regstore::TransactRead(spool::Store(), [&](regstore::View& view) -> LONG {
      regstore::Key* key = spool::FindPrinterKey(view, name);
      if (key == nullptr) return 0;
      // The handle keeps the name as stored, not as the caller typed it; SetPrinterW later
      // compares it with the printer name of each job.
      handle->name = spool::GetString(*key, u"Name");
      handle->serial = key->serial;
      found = true;
      return 0;
    });
    if (rc != 0 || !found) {
      delete handle;
      // A store failure keeps its own code, while a printer that was not found becomes
      // ERROR_INVALID_PRINTER_NAME.
      return Fail(rc != 0 ? static_cast<DWORD>(rc) : ERROR_INVALID_PRINTER_NAME);
    }
    spool::ReclaimDeadJobs();
  }
  *phPrinter = spool::RegisterHandle(handle);
  return TRUE;
}

WINBASEAPI BOOL ClosePrinter(HANDLE hPrinter)
{
  PrinterHandle* handle = spool::LookupHandle(hPrinter);
  if (handle == nullptr) return FALSE;
  // A document still open on the handle is ended while the handle is registered and intact. The
  // result is ignored so that a failure there does not keep the handle open.
  if (handle->jobId != 0) (void)spool::FinishDocument(*handle, false);
  // The object must leave the registry before it is deleted, or a later LookupHandle could return
  // freed memory. If it could not be unregistered, it is not deleted here.
  if (!spool::UnregisterHandle(handle)) return Fail(ERROR_INVALID_HANDLE);
  delete handle;
  return TRUE;
}

namespace {
// The level that GetPrinterW is told to fail, or 0 for none. It is atomic because one thread may
// set it while others query printers.
std::atomic<DWORD> gFailedInfoLevel{0};
}  // namespace

// Makes GetPrinterW fail for one level until the next call here; a new level replaces the former
// one and 0 switches it off.
WINBASEAPI void plat_FailPrinterInfoLevel(DWORD level) { gFailedInfoLevel = level; }

WINBASEAPI BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded)
{
  // This runs before the handle is looked at, so the chosen level fails even for an invalid
  // handle. Level 0 is excluded because it is the "none" value.
  if (Level != 0 && Level == gFailedInfoLevel) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  PrinterHandle* handle = nullptr;
  PrinterRecord record;
  if (!LoadPrinter(hPrinter, handle, record)) return FALSE;
  const std::size_t fixed = RecordBytes(Level);
  // The handle has been checked by now, so a bad handle together with a bad level reports the
  // handle.
  if (fixed == 0) return Fail(ERROR_INVALID_LEVEL);
  return spool::PackAnswer(fixed, pPrinter, cbBuf, pcbNeeded,
                           [&](Packer& packer, BYTE* base) { PackPrinter(packer, Level, record, base); });
}

// Level 0 carries out a control command and level 2 changes stored settings. Arguments are checked
// and the DEVMODE is copied before the transaction starts, so bad input leaves the store
// untouched.
WINBASEAPI BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command)
{
  PrinterHandle* handle = spool::LookupHandle(hPrinter);
  if (handle == nullptr) return FALSE;
  if (handle->server) return Fail(ERROR_INVALID_HANDLE);
  if (!spool::MayAdminister(*handle)) return Fail(ERROR_ACCESS_DENIED);
  if (Level != 0 && Level != 2) return Fail(ERROR_INVALID_LEVEL);
  // The accepted commands are the consecutive values pause 1, resume 2 and purge 3.
  if (Level == 0 && (Command < PRINTER_CONTROL_PAUSE || Command > PRINTER_CONTROL_PURGE)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (Level == 2 && (pPrinter == nullptr || Command != 0)) return Fail(ERROR_INVALID_PARAMETER);
  PRINTER_INFO_2W info{};
  std::vector<BYTE> devMode;
  if (Level == 2) {
    // The structure is copied in case pPrinter is unaligned. Its string pointers still lead into
    // the caller's memory, which must stay valid until the transaction is over.
    std::memcpy(&info, pPrinter, sizeof info);
    if (info.pDevMode != nullptr) {
      const std::size_t bytes = DevModeBytes(info.pDevMode);
      if (bytes == 0) return Fail(ERROR_INVALID_PARAMETER);
      const BYTE* src = reinterpret_cast<const BYTE*>(info.pDevMode);
      devMode.assign(src, src + bytes);
    }
  }
  bool found = false;
  // Spool files are only noted inside the transaction and removed after it has succeeded, so a
  // failed one leaves no job record without its file.
  std::vector<std::string> purged;
  LONG rc = regstore::Transact(spool::Store(), [&](regstore::View& view) -> LONG {
    regstore::Key* key = spool::HandlePrinterKey(view, *handle);
    if (key == nullptr) return 0;
    found = true;
    if (Level == 0) {
      // Pause and resume change a single bit and keep the other status bits.
      DWORD status = spool::GetDword(*key, u"Status");
      if (Command == PRINTER_CONTROL_PAUSE) status |= PRINTER_STATUS_PAUSED;
      if (Command == PRINTER_CONTROL_RESUME) status &= ~PRINTER_STATUS_PAUSED;
      if (Command == PRINTER_CONTROL_PURGE) {
        // Jobs still being written by a handle are left to it.
        if (regstore::Key* jobs = regstore::FindSubkey(view.root, spool::kJobsKey)) {
          // Names are collected first, because removing subkeys while looping over jobs->subkeys
          // would invalidate the loop.
          std::vector<std::u16string> victims;
          for (auto& job : jobs->subkeys) {
            if (spool::SameName(spool::GetString(*job, u"Printer"), handle->name) &&
                (spool::GetDword(*job, u"Status") & JOB_STATUS_SPOOLING) == 0) {
              victims.push_back(job->name);
              purged.push_back(spool::GetJobFile(*job));
            }
          }
          for (const auto& v : victims) (void)regstore::RemoveSubkey(view, *jobs, v);
        }
      }
      spool::PutDword(view, *key, u"Status", status);
      return 0;
    }
    // Level 2 takes over the DEVMODE, comment, location and share name; other fields, such as the
    // driver or port name, are not applied. A null pointer keeps the stored value, whereas an
    // empty string is not null and replaces it.
    if (!devMode.empty()) regstore::PutValue(view, *key, u"DevMode", REG_BINARY, devMode.data(), devMode.size());
    if (info.pComment != nullptr) spool::PutString(view, *key, u"Comment", info.pComment);
    if (info.pLocation != nullptr) spool::PutString(view, *key, u"Location", info.pLocation);
    if (info.pShareName != nullptr) spool::PutString(view, *key, u"Share", info.pShareName);
    return 0;
  });
  if (rc != 0) return Fail(static_cast<DWORD>(rc));
  for (const auto& file : purged) spool::RemoveSpoolFile(file);
  return found ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

// Lists printers chosen by the local and connection flags; the name argument is ignored. With
// neither flag set, no printer qualifies and the list is empty.
WINBASEAPI BOOL EnumPrintersW(DWORD Flags, LPWSTR, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                              LPDWORD pcReturned)
{
  if (pcbNeeded == nullptr || pcReturned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  const std::size_t fixed = RecordBytes(Level);
  if (fixed == 0) return Fail(ERROR_INVALID_LEVEL);
  const bool local = (Flags & PRINTER_ENUM_LOCAL) != 0;
  const bool connections = (Flags & PRINTER_ENUM_CONNECTIONS) != 0;
  std::vector<PrinterRecord> printers;
  LONG rc = regstore::TransactRead(spool::Store(), [&](regstore::View& view) -> LONG {
    regstore::Key* all = regstore::FindSubkey(view.root, spool::kPrintersKey);
    if (all == nullptr) return 0;
    for (auto& key : all->subkeys) {
      PrinterRecord p;
      spool::ReadPrinterRecord(*key, p);
      // A connection is kept if connections were asked for, any other printer if local ones were.
      if (IsConnection(p) ? !connections : !local) continue;
      p.jobs = spool::CountJobs(view, p.name);
      printers.push_back(std::move(p));
    }
    return 0;
  });
  if (rc != 0) return Fail(static_cast<DWORD>(rc));
  // The records lie side by side at the start of the buffer, so record i sits at base + i * fixed.
  // While measuring, base is null and must not be offset, hence the test.
  BOOL ok = spool::PackAnswer(fixed * printers.size(), pPrinterEnum, cbBuf, pcbNeeded, [&](Packer& packer, BYTE* base) {
    for (std::size_t i = 0; i < printers.size(); ++i) {
      PackPrinter(packer, Level, printers[i], base != nullptr ? base + i * fixed : nullptr);
    }
  });
  // On failure the count stays 0, so a caller with a short buffer does not walk records that were
  // not delivered.
  if (ok) *pcReturned = static_cast<DWORD>(printers.size());
  return ok;
}

// Describes the driver from the fields stored with the printer. Errors are tested in the order
// handle, environment, level.
WINBASEAPI BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                  LPDWORD pcbNeeded)
{
  PrinterHandle* handle = nullptr;
  PrinterRecord p;
  if (!LoadPrinter(hPrinter, handle, p)) return FALSE;
  if (!CheckEnvironment(pEnvironment)) return Fail(ERROR_INVALID_ENVIRONMENT);
  std::size_t fixed = 0;
  switch (Level) {
    case 1: fixed = sizeof(DRIVER_INFO_1W); break;
    case 2: fixed = sizeof(DRIVER_INFO_2W); break;
    case 3: fixed = sizeof(DRIVER_INFO_3W); break;
    default: return Fail(ERROR_INVALID_LEVEL);
  }
  return spool::PackAnswer(fixed, pDriverInfo, cbBuf, pcbNeeded, [&](Packer& packer, BYTE* base) {
    if (Level == 1) {
      DRIVER_INFO_1W info{};
      info.pName = packer.String(p.driver);
      if (base != nullptr) std::memcpy(base, &info, sizeof info);
      return;
    }
    // Levels 2 and 3 share this structure, which works because level 2 has the same layout as the
    // beginning of level 3.
    DRIVER_INFO_3W info{};
    info.cVersion = kDriverVersion;
    info.pName = packer.String(p.driver);
    info.pEnvironment = packer.String(PLAT_SPOOL_ENVIRONMENT);
    info.pDriverPath = packer.String(DriverFilePath(p.driverPath));
    info.pDataFile = packer.String(DriverFilePath(p.dataFile));
    info.pConfigFile = packer.String(DriverFilePath(p.configFile));
    // For level 2 these strings must not be packed, or the required size would include text that
    // no returned field points to.
    if (Level == 3) {
      info.pHelpFile = packer.String(DriverFilePath(p.helpFile), true);
      info.pDependentFiles = packer.String(DependentPaths(p.dependentFiles), true);
    }
    // Level 2 is the first six fields of level 3.
    if (base != nullptr) std::memcpy(base, &info, Level == 3 ? sizeof(DRIVER_INFO_3W) : sizeof(DRIVER_INFO_2W));
  });
}

WINBASEAPI BOOL GetPrinterDriverDirectoryW(LPWSTR, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                           DWORD cbBuf, LPDWORD pcbNeeded)
{
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!CheckEnvironment(pEnvironment)) return Fail(ERROR_INVALID_ENVIRONMENT);
  // The answer has no fixed structure, just the path, hence the size 0 and the unused base.
  return spool::PackAnswer(0, pDriverDirectory, cbBuf, pcbNeeded,
                           [&](Packer& packer, BYTE*) { (void)packer.String(kDriverFolderForDirectory); });
}

WINBASEAPI BOOL plat_AddPrinter(const PLAT_PRINTER_SETUP* setup)
{
  if (setup == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // Attributes of 0 mean a local printer. This is settled before the name check, because the
  // network attribute decides which form of name is valid.
  const DWORD attributes = setup->Attributes != 0 ? setup->Attributes : PRINTER_ATTRIBUTE_LOCAL;
  const std::u16string name = regstore::FromNullable(setup->pPrinterName);
  if (!ValidPrinterName(name, attributes)) return Fail(ERROR_INVALID_PRINTER_NAME);
  std::vector<BYTE> devMode;
  if (setup->pDevMode != nullptr) {
    const std::size_t bytes = DevModeBytes(setup->pDevMode);
    if (bytes == 0) return Fail(ERROR_INVALID_PARAMETER);
    const BYTE* src = reinterpret_cast<const BYTE*>(setup->pDevMode);
    devMode.assign(src, src + bytes);
  }
  // The dependent-file list ends at its first empty name.
  std::u16string dependent;
  if (setup->pDependentFiles != nullptr) {
    // Each step jumps over a name and its zero, so the caller's list must close with an extra
    // zero, even after the last name.
    for (LPCWSTR p = setup->pDependentFiles; *p != 0; p += std::char_traits<char16_t>::length(p) + 1) {
      dependent += p;
      dependent.push_back(u'\0');
    }
    // The zero after the last name goes: a.dll and b.dll are stored with a single zero between
    // them, the form DependentPaths splits again.
    if (!dependent.empty()) dependent.pop_back();
  }
  LONG rc = regstore::Transact(spool::Store(), [&](regstore::View& view) -> LONG {
    // Looking and creating share one transaction, so a second installer finds the finished
    // printer. Only driver and data file decide whether it is the same; a different port or
    // comment is ignored and the stored settings stay.
    if (regstore::Key* existing = spool::FindPrinterKey(view, name)) {
      // The same printer again (two installers racing, or one run twice) is there already: not an error.
      const bool same = spool::SameName(spool::GetString(*existing, u"Driver"), regstore::FromNullable(setup->pDriverName)) &&
                        spool::SameName(spool::GetString(*existing, u"DataFile"), regstore::FromNullable(setup->pDataFile));
      return same ? 0 : static_cast<LONG>(ERROR_PRINTER_ALREADY_EXISTS);
    }
    bool created = false;
    regstore::Key* key =
        regstore::WalkCreate(view, view.root, {spool::kPrintersKey, spool::PrinterKeyName(name)}, &created);
    if (key == nullptr) return static_cast<LONG>(ERROR_INVALID_PRINTER_NAME);
    spool::PutString(view, *key, u"Name", name);
    // A null port name selects the default port, but an empty string is stored as given.
    spool::PutString(view, *key, u"Port", setup->pPortName != nullptr ? setup->pPortName : kDefaultPort);
    spool::PutString(view, *key, u"Driver", regstore::FromNullable(setup->pDriverName));
    spool::PutString(view, *key, u"DriverPath", regstore::FromNullable(setup->pDriverPath));
    spool::PutString(view, *key, u"DataFile", regstore::FromNullable(setup->pDataFile));
    spool::PutString(view, *key, u"ConfigFile", regstore::FromNullable(setup->pConfigFile));
    spool::PutString(view, *key, u"HelpFile", regstore::FromNullable(setup->pHelpFile));
    spool::PutString(view, *key, u"DependentFiles", dependent, REG_MULTI_SZ);
    spool::PutString(view, *key, u"Comment", regstore::FromNullable(setup->pComment));
    spool::PutString(view, *key, u"Location", regstore::FromNullable(setup->pLocation));
    spool::PutString(view, *key, u"Share", regstore::FromNullable(setup->pShareName));
    spool::PutDword(view, *key, u"Attributes", attributes);
    spool::PutDword(view, *key, u"Status", 0);
    if (!devMode.empty()) regstore::PutValue(view, *key, u"DevMode", REG_BINARY, devMode.data(), devMode.size());
    (void)regstore::WalkCreate(view, *key, {spool::kDataKey, SPLREG_DEFAULT_KEY}, nullptr);
    return 0;
  });
  return rc == 0 ? TRUE : Fail(static_cast<DWORD>(rc));
}

// Removes a printer together with its jobs in one transaction, then their spool files.
WINBASEAPI BOOL plat_DeletePrinter(LPCWSTR printerName)
{
  const std::u16string name = regstore::FromNullable(printerName);
  std::vector<std::string> files;
  LONG rc = regstore::Transact(spool::Store(), [&](regstore::View& view) -> LONG {
    regstore::Key* printers = regstore::FindSubkey(view.root, spool::kPrintersKey);
    // An empty name, an absent printer list and an unknown printer get the same answer. The order
    // matters, since RemoveSubkey dereferences printers.
    if (name.empty() || printers == nullptr ||
        !regstore::RemoveSubkey(view, *printers, spool::PrinterKeyName(name))) {
      return static_cast<LONG>(ERROR_INVALID_PRINTER_NAME);
    }
    if (regstore::Key* jobs = regstore::FindSubkey(view.root, spool::kJobsKey)) {
      std::vector<std::u16string> victims;
      for (auto& job : jobs->subkeys) {
        // Jobs still being spooled are taken as well, unlike in the purge of SetPrinterW, since
        // their printer is gone.
        if (spool::SameName(spool::GetString(*job, u"Printer"), name)) {
          victims.push_back(job->name);
          files.push_back(spool::GetJobFile(*job));
        }
      }
      for (const auto& v : victims) (void)regstore::RemoveSubkey(view, *jobs, v);
    }
    return 0;
  });
  if (rc != 0) return Fail(static_cast<DWORD>(rc));
  // This is reached only after the transaction succeeded, so no file disappears while its job is
  // still recorded.
  for (const auto& file : files) spool::RemoveSpoolFile(file);
  return TRUE;
}
