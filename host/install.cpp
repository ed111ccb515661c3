// Installing the host's printer: the driver folder, the driver's files and the printer record.
#include "host/install.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/store_fault.h"
#include "host/wide_text.h"
#include "settings/model_db.h"
#include "settings/model_db_format.h"
#include "settings/setting_dictionary.h"
#include "win/layer.h"
#include "win/windows.h"

namespace {

// The driver's files, by their names in the driver folder.
constexpr char16_t kDriverName[] = u"mirel sample driver";
constexpr char16_t kRendererFile[] = u"mirelrd.dll";
constexpr char16_t kHelpFile[] = u"mirel.hlp";
// Dependent files as a list: names separated and ended by zeros.
constexpr char16_t kDependentFiles[] = u"mireldm.dll\0mirelres.xrs\0mirel.cfg\0";
constexpr char16_t kPortName[] = u"FILE:";
constexpr DWORD kDataFileChars = MAX_PATH;
constexpr DWORD kErrorDirectory = 267;  // the name is a folder, not a file
constexpr char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
constexpr char16_t kResourceFile[] = u"mirelres.xrs";
// The dialog controls a template may hold, beyond any the driver's have: the walk over them stops there.
constexpr UINT kMaxDialogControls = 4096;
constexpr int kEventInitialize = 3;
constexpr int kEventDelete = 4;

using PrinterEventFunction = BOOL (*)(LPWSTR printerName, int driverEvent, DWORD flags, LPARAM lParam);

// File names compare without case, as on Windows (ASCII letters are enough for the driver's names).
bool SameFileName(const std::u16string& a, const std::u16string& b)
{
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// A model name is a bare file name in the driver folder.
bool BareFileName(const std::u16string& name)
{
  return !name.empty() && name.size() < kDataFileChars && name.find_first_of(u"\\/:") == std::u16string::npos &&
         name != u"." && name != u"..";
}

// The bare file name of a path the spooler answers ("?" for an empty one).
std::u16string BareName(const WCHAR* path)
{
  std::u16string name = path != nullptr ? path : u"";
  // Compare by file name only: the spooler answers the full path in the driver folder.
  const std::size_t slash = name.rfind(u'\\');
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  return name.empty() ? u"?" : name;
}

// The data file and interface module of an installed printer into `dataFile` and `configFile` ("" when it is
// not installed); false (with the failure told) when the spooler's store cannot be read.
bool InstalledFiles(const std::u16string& printer, const char* printerName, std::u16string& dataFile,
                    std::u16string& configFile)
{
  dataFile.clear();
  configFile.clear();
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer.c_str(), &h, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_PRINTER_NAME) return true;
    std::string doing = std::string("cannot look up printer \"") + printerName + "\"";
    host_ReportFailure(doing.c_str(), error);
    return false;
  }
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  if (needed != 0 && GetPrinterDriverW(h, nullptr, 2, buffer.data(), needed, &needed)) {
    DRIVER_INFO_2W info{};
    std::memcpy(&info, buffer.data(), sizeof info);
    dataFile = BareName(info.pDataFile);
    configFile = BareName(info.pConfigFile);
  }
  ClosePrinter(h);
  return true;
}

// The record types of a model database pair.
constexpr WORD kFirstRecordType = 3;
constexpr WORD kLastRecordType = 25;
// Features (device and document) and the option records whose values they offer.
constexpr WORD kFeatureTypeDevice = 3;
constexpr WORD kFeatureTypeDocument = 4;
constexpr WORD kOptionTypeDevice = 13;
constexpr WORD kOptionTypeDocument = 14;

// The linked file's name as the pair names it: the model file's with "DDL" for "DDD".
std::string LinkedFileName(const std::string& model)
{
  std::string name = model;
  if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".DDD") == 0 || name.compare(name.size() - 4, 4, ".ddd") == 0))
    name[name.size() - 1] = name[name.size() - 1] == 'D' ? 'L' : 'l';
  else
    name = "linked to " + name;
  return name;
}

// Options whose value is of a type the setting does not take (a byte for a 16-bit setting, a number for a text):
// each is named with its file. Only told, the model is still used: where such an option is the model's default
// the driver takes its number in the setting's type when it fits, else leaves the setting cleared.
// Calls `visit(file, feature)` for every feature record (device and document) of both files that reads at the
// depth given, until it answers false; false then.
template <typename Visit>
bool EachFeature(ModelDatabase* reader, ModelDatabase* linked, int depth, Visit visit)
{
  for (const WORD featureType : {kFeatureTypeDevice, kFeatureTypeDocument}) {
    for (ModelDatabase* file : {reader, linked}) {
      if (file->open == nullptr) continue;
      const WORD count = mdb_GetRecordCount(file, featureType);
      for (WORD position = 1; position <= count; ++position) {
        ModelRecord* record = nullptr;
        if (mdb_GetRecordAt(depth, file, nullptr, featureType, position, &record) != MDB_OK || record == nullptr) {
          continue;  // told by the walk over every record
        }
        const bool go = visit(file, static_cast<MdbFeature*>(record));
        (void)mdb_FreeRecord(&record, MDB_TYPE_OWN);
        if (!go) return false;
      }
    }
  }
  return true;
}

void TellMisfitOptions(ModelDatabase* reader, ModelDatabase* linked, const HostOptions& options)
{
  std::vector<WORD> checked;
  (void)EachFeature(reader, linked, MDB_FULL, [&](ModelDatabase*, MdbFeature* feature) {
        const WORD settingId = feature->id;
        const auto optionCount = static_cast<WORD>(feature->optionIds.size());
        // The linked file may list a feature the model file lists too: each setting is told once.
        if (std::find(checked.begin(), checked.end(), settingId) != checked.end()) return true;
        checked.push_back(settingId);
        WORD slotType = 0;
        WORD exchange = 0;
        (void)ddm_LookupSetting(settingId, &slotType, &exchange, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr);
        if (slotType == 0) return true;  // a setting the dictionary does not store: its values go nowhere
        for (WORD index = 1; index <= optionCount; ++index) {
          WORD optionType = 0;
          ModelRecord* option = nullptr;
          if (mdb_QueryByIndex(MDB_FULL, reader, linked, settingId, index, &optionType, &option) != MDB_OK ||
              option == nullptr) {
            continue;
          }
          const bool valued = optionType == kOptionTypeDevice || optionType == kOptionTypeDocument;
          const WORD valueType = valued ? static_cast<MdbOption*>(option)->value.type : 0;
          const bool fits = !valued || valueType == slotType || (exchange != 0 && valueType == exchange);
          if (!fits) {
            const std::string name = option->reader == reader ? options.model : LinkedFileName(options.model);
            std::fprintf(stderr,
                         "mirelhost: the model file %s in %s has an option of the wrong shape: record %u of type %u "
                         "(option %u of setting %u) holds a value of type %u where the setting takes type %u; put an "
                         "undamaged copy in its place\n",
                         name.c_str(), options.driverDir.c_str(), static_cast<unsigned>(option->id),
                         static_cast<unsigned>(optionType), static_cast<unsigned>(index),
                         static_cast<unsigned>(settingId), static_cast<unsigned>(valueType),
                         static_cast<unsigned>(slotType));
          }
          (void)mdb_FreeRecord(&option, MDB_TYPE_OWN);
        }
        return true;
      });
}

// Every feature's default is one of its options and holds a value: the printer's default settings are built from
// them, and a default that names no option would fail every job later with a code that names nothing. False with
// the feature named on stderr.
bool DefaultsAreOffered(ModelDatabase* reader, ModelDatabase* linked, const HostOptions& options)
{
  return EachFeature(reader, linked, MDB_HEAD_ONLY, [&](ModelDatabase* file, MdbFeature* feature) {
        WORD optionType = 0;
        ModelRecord* option = nullptr;
        const int status = mdb_GetFeatureOption(MDB_HEAD_ONLY, 1, reader, linked, feature, 0, &optionType, &option);
        const bool valued = status == MDB_OK && option != nullptr && static_cast<MdbOption*>(option)->value.Present();
        std::string wrong;
        if (feature->defaultPosition == 0 || feature->defaultPosition > feature->optionIds.size()) {
          wrong = "names option " + std::to_string(feature->defaultPosition) + " as its default, but it has " +
                  std::to_string(feature->optionIds.size()) + " options";
        } else if (status != MDB_OK || option == nullptr) {
          wrong = "has as its default option record " +
                  std::to_string(feature->optionIds[feature->defaultPosition - 1U]) + " of type " +
                  std::to_string(feature->type + 10) + ", which cannot be read";
        } else if (!valued) {
          wrong = "has as its default option record " + std::to_string(option->id) + " of type " +
                  std::to_string(optionType) + ", which holds no value";
        }
        if (option != nullptr) (void)mdb_FreeRecord(&option, MDB_TYPE_OWN);
        if (wrong.empty()) return true;
        const std::string name = file == reader ? options.model : LinkedFileName(options.model);
        std::fprintf(stderr,
                     "mirelhost: the model file %s in %s is damaged: the feature of setting %u (record %u of type "
                     "%u) %s; put an undamaged copy in its place\n",
                     name.c_str(), options.driverDir.c_str(), static_cast<unsigned>(feature->id),
                     static_cast<unsigned>(feature->id), static_cast<unsigned>(feature->type), wrong.c_str());
        return false;
      });
}

// Which file of a pair that would not open is to blame: the model file's header is read alone (its own bytes
// standing in for the linked file); when it reads, the linked file is the damaged or missing one.
std::string BlamedModelFile(const HostOptions& options)
{
  std::ifstream in(options.driverDir + "/" + options.model, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return options.model;
  ModelDatabase reader{};
  ModelDatabase linked{};
  const auto* image = reinterpret_cast<const BYTE*>(bytes.data());
  const auto length = static_cast<DWORD>(bytes.size());
  const bool modelReads = mdb_OpenPairFromImages(image, length, image, length, &reader, &linked) == MDB_OK;
  (void)mdb_ClosePair(&reader, &linked);
  return modelReads ? LinkedFileName(options.model) : options.model;
}

// The bytes of a file of the driver folder, "" when it cannot be read.
std::string DriverFileBytes(const HostOptions& options, const std::string& name)
{
  std::ifstream in(options.driverDir + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Little-endian numbers of a file's bytes, each read checked against the file's end.
bool ReadLe(const std::string& bytes, size_t at, size_t width, DWORD* value)
{
  if (at > bytes.size() || width > bytes.size() - at) return false;
  *value = 0;
  for (size_t i = width; i-- > 0;) *value = *value << 8 | static_cast<BYTE>(bytes[at + i]);
  return true;
}

// The byte where the index block of a record type starts in a model file's directory; false past its end.
bool IndexBlockAt(const std::string& bytes, WORD type, DWORD* at)
{
  DWORD items = 0;
  const int position = mdbfmt::TypePosition(type);
  return position >= 0 && ReadLe(bytes, mdbfmt::kItemAreaOffset, 4, &items) &&
         ReadLe(bytes,
                size_t{mdbfmt::kItemsStart} + items + mdbfmt::kDirectoryHead +
                    size_t{mdbfmt::kDirectoryRow} * static_cast<size_t>(position) + mdbfmt::kDirectoryRowOffsetAt,
                4, at);
}

// What is wrong with a file's type directory: an index block (or its count) that lies past the end of the file,
// where the reader finds no record of that type at all and would say nothing. "" when every index reads.
std::string WhatIsWrongWithDirectory(const std::string& bytes)
{
  for (const WORD type : mdbfmt::kTypeOrder) {
    DWORD block = 0;
    DWORD count = 0;
    if (!IndexBlockAt(bytes, type, &block) || !ReadLe(bytes, size_t{block} + mdbfmt::kIndexHead, 2, &count)) {
      return "the index of record type " + std::to_string(type) + " lies past the end of the file (" +
             std::to_string(bytes.size()) + " bytes)";
    }
  }
  return {};
}

// A damaged record told: the file it lies in (the one whose index is wrong for a fault of the index) and what is
// wrong.
struct RecordDamage {
  bool inModel = true;
  std::string what;
};

// What is wrong with a record the reader refused: the file's own structure read again the reader's way (the
// type's index block from the directory, the record's row in it, the record where the row points), so that the
// person is told the damage, not a status. `directory` holds the index walked (the model file's when
// `directoryIsModel`), `model` and `linked` the files its rows may point into; a record that lies past the end of
// the file it is placed in blames that file, whichever directory placed it.
RecordDamage WhatIsWrongWithRecord(const std::string& directory, bool directoryIsModel, const std::string& model,
                                   const std::string& linked, WORD type, WORD position)
{
  DWORD block = 0;
  DWORD count = 0;
  if (!IndexBlockAt(directory, type, &block) || !ReadLe(directory, size_t{block} + mdbfmt::kIndexHead, 2, &count)) {
    return {directoryIsModel, "the index of record type " + std::to_string(type) + " lies past the end of the file (" +
                                  std::to_string(directory.size()) + " bytes)"};
  }
  // The rows of one index end where the next index block begins: a count that reaches beyond it is wrong.
  const size_t rowsEnd = size_t{block} + mdbfmt::kIndexHead + 2 + size_t{mdbfmt::kIndexRow} * count;
  size_t next = directory.size();
  for (const WORD other : mdbfmt::kTypeOrder) {
    DWORD at = 0;
    if (other != type && IndexBlockAt(directory, other, &at) && at > block && at < next) next = at;
  }
  if (rowsEnd > next) {
    return {directoryIsModel,
            "the index of record type " + std::to_string(type) + " counts " + std::to_string(count) +
                " records, more than its " +
                std::to_string((next - block - mdbfmt::kIndexHead - 2) / mdbfmt::kIndexRow) + " rows before " +
                (next == directory.size() ? std::string("the end of the file") : "the next index")};
  }
  const size_t row = size_t{block} + mdbfmt::kIndexHead + 2 + size_t{mdbfmt::kIndexRow} * (position - 1U);
  DWORD selector = 0;
  DWORD id = 0;
  DWORD offset = 0;
  if (!ReadLe(directory, row, 1, &selector) || !ReadLe(directory, row + 1, 2, &id) ||
      !ReadLe(directory, row + 3, 4, &offset)) {
    return {directoryIsModel, "its index row lies past the end of the file"};
  }
  const bool inModel = selector == mdbfmt::kSelectorModel;
  const std::string& target = inModel ? model : linked;
  const std::string record = "record " + std::to_string(id) + " of type " + std::to_string(type);
  // Where the other file's index placed it, that index is named beside the damage.
  const std::string placedBy = inModel == directoryIsModel ? "the index" : "the other file's index";
  if (size_t{offset} + mdbfmt::kRecordLead + 2 > target.size()) {
    return {inModel, placedBy + " places " + record + " at byte " + std::to_string(offset) +
                         ", past the end of the file (" + std::to_string(target.size()) + " bytes)"};
  }
  DWORD framed = 0;
  (void)ReadLe(target, size_t{offset} + mdbfmt::kRecordLead, 2, &framed);
  if (framed != id) {
    return {inModel, placedBy + " places " + record + " at byte " + std::to_string(offset) + ", where record " +
                         std::to_string(framed) + " begins"};
  }
  return {inModel, record + " at byte " + std::to_string(offset) +
                       " does not hold its fields: a count or length inside it reaches past what the file holds"};
}

BOOL CollectDialog(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param)
{
  if (IS_INTRESOURCE(name)) {
    reinterpret_cast<std::vector<UINT>*>(param)->push_back(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
  }
  return TRUE;
}

// 0 when every control of the dialog resource reads, else the dialog's id.
UINT FirstUnreadableDialog(HMODULE module, const std::vector<UINT>& ids)
{
  for (UINT id : ids) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG);
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
    PLAT_DIALOG_INFO dialog{};
    if (data == nullptr || !plat_ReadDialogTemplate(data, size, &dialog)) return id;
    for (UINT index = 0; index < kMaxDialogControls; ++index) {
      PLAT_DIALOG_CONTROL_INFO control{};
      if (plat_ReadDialogControl(data, size, index, &control)) continue;
      if (GetLastError() != ERROR_INVALID_PARAMETER) return id;
      break;
    }
  }
  return 0;
}

// The resource file is read through once, as the model pair is: a damaged dialog is named now rather than
// failing a property sheet later with a page that cannot be made.
bool CheckResourceFile(const HostOptions& options)
{
  const std::u16string path = std::u16string(kDriverFolder) + kResourceFile;
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) {
    std::fprintf(stderr,
                 "mirelhost: the resource file %s in %s cannot be opened as a resource file (error %u); put an "
                 "undamaged copy in its place\n",
                 host_Narrow(kResourceFile).c_str(), options.driverDir.c_str(),
                 static_cast<unsigned>(GetLastError()));
    return false;
  }
  std::vector<UINT> ids;
  const bool listed = EnumResourceNamesW(module, RT_DIALOG, CollectDialog, reinterpret_cast<LONG_PTR>(&ids)) != FALSE;
  const UINT damaged = listed ? FirstUnreadableDialog(module, ids) : 0;
  FreeLibrary(module);
  if (!listed || ids.empty()) {
    std::fprintf(stderr, "mirelhost: the resource file %s in %s holds no dialogs; put an undamaged copy in its place\n",
                 host_Narrow(kResourceFile).c_str(), options.driverDir.c_str());
    return false;
  }
  if (damaged != 0) {
    std::fprintf(stderr,
                 "mirelhost: the resource file %s in %s is damaged: dialog %u cannot be read; put an undamaged copy "
                 "in its place\n",
                 host_Narrow(kResourceFile).c_str(), options.driverDir.c_str(), damaged);
    return false;
  }
  return true;
}

}  // namespace

bool host_CheckModel(const HostOptions& options)
{
  const std::u16string model = host_Widen(options.model, CP_ACP);
  if (!BareFileName(model)) {
    std::fprintf(stderr, "mirelhost: the model file name %s is not usable: give a file name in the driver folder\n",
                 options.model.c_str());
    return false;
  }
  const std::u16string path = std::u16string(kDriverFolder) + model;
  SetLastError(ERROR_SUCCESS);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    const DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : kErrorDirectory;
    if (error == ERROR_CANT_RESOLVE_FILENAME) {
      // The layer reaches no file through a link; said so, since the name is there to see.
      std::fprintf(stderr,
                   "mirelhost: the model file %s in %s is a link, and the driver's files are never read through a "
                   "link: put the file itself in the driver folder\n",
                   options.model.c_str(), options.driverDir.c_str());
      return false;
    }
    std::fprintf(stderr, "mirelhost: the model file %s is not in the driver folder %s (error %u)\n",
                 options.model.c_str(), options.driverDir.c_str(), static_cast<unsigned>(error));
    return false;
  }
  ModelDatabase reader{};
  ModelDatabase linked{};
  const int status = mdb_OpenPair(path.c_str(), &reader, &linked);
  if (status != MDB_OK) {
    std::fprintf(stderr,
                 "mirelhost: the model file %s in %s cannot be opened as a model database (reader status %d: %s)\n",
                 BlamedModelFile(options).c_str(), options.driverDir.c_str(), status,
                 status == MDB_NO_MEMORY ? "out of memory" : status == MDB_NOT_FOUND ? "a part is missing"
                                                                                        : "malformed");
    return false;
  }
  // Opening reads only the headers and indexes: every index and every record of both files is read once here, so
  // that a damaged or cut file is named now rather than failing later jobs with a code that names nothing. The
  // file named is the one the damage lies in: a cut model file is the model file even where the linked file's
  // index leads into it.
  const std::string linkedName = LinkedFileName(options.model);
  const auto damaged = [&](bool inModel, const std::string& what) {
    std::fprintf(stderr, "mirelhost: the model file %s in %s is damaged: %s; put an undamaged copy in its place\n",
                 (inModel ? options.model : linkedName).c_str(), options.driverDir.c_str(), what.c_str());
  };
  bool whole = true;
  for (ModelDatabase* file : {&reader, &linked}) {
    if (!whole || file->open == nullptr) continue;
    const bool isModel = file == &reader;
    const std::string bytes = DriverFileBytes(options, isModel ? options.model : linkedName);
    if (const std::string wrong = WhatIsWrongWithDirectory(bytes); !wrong.empty()) {
      damaged(isModel, wrong);
      whole = false;
    }
    for (WORD type = kFirstRecordType; whole && type <= kLastRecordType; ++type) {
      const WORD count = mdb_GetRecordCount(file, type);
      for (WORD position = 1; whole && position <= count; ++position) {
        ModelRecord* record = nullptr;
        const int read = mdb_GetRecordAt(MDB_FULL, file, nullptr, type, position, &record);
        if (record != nullptr) (void)mdb_FreeRecord(&record, MDB_TYPE_OWN);
        if (read == MDB_OK) continue;
        const std::string modelBytes = DriverFileBytes(options, options.model);
        const std::string linkedBytes = DriverFileBytes(options, linkedName);
        const RecordDamage wrong = WhatIsWrongWithRecord(isModel ? modelBytes : linkedBytes, isModel, modelBytes,
                                                         linkedBytes, type, position);
        damaged(wrong.inModel, wrong.what);
        whole = false;
      }
    }
  }
  if (whole) whole = DefaultsAreOffered(&reader, &linked, options);
  if (whole) TellMisfitOptions(&reader, &linked, options);
  (void)mdb_ClosePair(&reader, &linked);
  return whole;
}

bool host_InstallPrinter(const HostOptions& options)
{
  if (!plat_Mount(PLAT_SPOOL_DRIVER_FOLDER, options.driverDir.c_str())) {
    std::fprintf(stderr, "mirelhost: cannot mount the driver folder %s (error %u)\n", options.driverDir.c_str(),
                 static_cast<unsigned>(GetLastError()));
    return false;
  }
  std::fprintf(stderr, "mirelhost: driver folder %s mounted as C:\\Windows\\System32\\spool\\drivers\\x64\\3\n",
               options.driverDir.c_str());

  const std::u16string printer = host_Widen(options.printer, CP_ACP);
  const std::u16string model = host_Widen(options.model, CP_ACP);
  // The model is checked before the printer is touched: a mistyped one leaves the working printer as it was.
  if (!host_CheckModel(options) || !CheckResourceFile(options)) {
    std::fprintf(stderr, "mirelhost: printer \"%s\" was left as it was\n", options.printer.c_str());
    return false;
  }
  const char16_t* configFile = host_InterfaceFile(options.interfaceModule);
  if (configFile == nullptr) {
    std::fprintf(stderr, "mirelhost: --interface takes print or fax, not %s\n", options.interfaceModule.c_str());
    return false;
  }
  std::u16string installed;
  std::u16string installedConfig;
  if (!InstalledFiles(printer, options.printer.c_str(), installed, installedConfig)) return false;
  if (!installed.empty()) {
    if (SameFileName(installed, model) && SameFileName(installedConfig, configFile)) {
      std::fprintf(stderr, "mirelhost: printer \"%s\" is installed with model %s and the %s interface\n",
                   options.printer.c_str(), options.model.c_str(), options.interfaceModule.c_str());
      return true;
    }
    (void)host_RunPrinterEvent(printer, options.printer.c_str(), kEventDelete);
    if (!plat_DeletePrinter(printer.c_str())) {
      const std::string doing = "cannot remove the old printer \"" + options.printer + "\"";
      host_ReportFailure(doing.c_str(), GetLastError());
      return false;
    }
    std::fprintf(stderr, "mirelhost: printer \"%s\" had another model or interface; re-installing\n",
                 options.printer.c_str());
  }

  PLAT_PRINTER_SETUP setup{};
  setup.pPrinterName = printer.c_str();
  setup.pPortName = kPortName;
  setup.pDriverName = kDriverName;
  setup.pDriverPath = kRendererFile;
  setup.pDataFile = model.c_str();
  setup.pConfigFile = configFile;
  setup.pHelpFile = kHelpFile;
  setup.pDependentFiles = kDependentFiles;
  setup.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  if (!plat_AddPrinter(&setup)) {
    const std::string doing = "cannot install printer \"" + options.printer + "\"";
    host_ReportFailure(doing.c_str(), GetLastError());
    return false;
  }
  std::fprintf(stderr, "mirelhost: installed printer \"%s\" with model %s and the %s interface\n",
               options.printer.c_str(), options.model.c_str(), options.interfaceModule.c_str());
  // A printer that cannot be told of its installation still prints; the reason was told.
  (void)host_RunPrinterEvent(printer, options.printer.c_str(), kEventInitialize);
  return true;
}

HMODULE host_LoadInterfaceModule(HANDLE printer, const char* printerName)
{
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  DRIVER_INFO_2W info{};
  if (needed < sizeof info || !GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) {
    const std::string doing = std::string("cannot read the driver of printer \"") + printerName + "\"";
    host_ReportFailure(doing.c_str(), GetLastError());
    return nullptr;
  }
  std::memcpy(&info, buffer.data(), sizeof info);
  HMODULE module = info.pConfigFile != nullptr ? LoadLibraryW(info.pConfigFile) : nullptr;
  if (module == nullptr) {
    std::fprintf(stderr, "mirelhost: the interface module of printer \"%s\" cannot be loaded (error %u)\n",
                 printerName, static_cast<unsigned>(GetLastError()));
  }
  return module;
}

bool host_RunPrinterEvent(const std::u16string& printer, const char* printerName, int event)
{
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer.c_str(), &h, nullptr)) {
    const std::string doing = std::string("cannot open printer \"") + printerName + "\" to tell it of an event";
    host_ReportFailure(doing.c_str(), GetLastError());
    return false;
  }
  const HMODULE module = host_LoadInterfaceModule(h, printerName);
  ClosePrinter(h);
  if (module == nullptr) return false;
  const auto function = reinterpret_cast<PrinterEventFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DrvPrinterEvent")));
  bool ran = false;
  if (function == nullptr) {
    std::fprintf(stderr, "mirelhost: the interface module of printer \"%s\" has no DrvPrinterEvent\n", printerName);
  } else {
    std::u16string name = printer;
    (void)function(name.data(), event, 0, 0);  // the driver answers TRUE whatever it did
    ran = true;
  }
  FreeLibrary(module);
  return ran;
}
