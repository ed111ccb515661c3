// Device capabilities: preparation of context, settings and printer data, and one handler per capability code.
#if !defined(MIREL_BUILD_RENDER)
#include "settings/device_capabilities.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "settings/constraint_engine.h"
#include "settings/constraint_rules.h"
#include "settings/default_settings.h"
#include "settings/dependent_fields.h"
#include "settings/devmode_emulation.h"
#include "settings/devmode_merge.h"
#include "settings/driver_context.h"
#include "settings/model_config.h"
#include "settings/model_db.h"
#include "settings/paper_list.h"
#include "settings/paper_resolution.h"
#include "settings/printer_data_store.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/system_utils.h"
#include "settings/text_format.h"
#include "win/memory.h"
#include "win/resource.h"
#include "win/spooler.h"

namespace {

constexpr WORD kIdSpecVersion = 2;
constexpr WORD kIdSize = 4;
constexpr WORD kIdDriverExtra = 5;
constexpr WORD kIdPaperSize = 8;
constexpr WORD kIdPaperLength = 9;
constexpr WORD kIdPaperWidth = 10;
constexpr WORD kIdResolution = 14;
constexpr WORD kIdFormatVersion = 258;
// PrinterData ids are read with a null settings pointer, record ids with the settings record.
constexpr WORD kIdDuplexUnit = 4103;      // PrinterData
constexpr WORD kIdStapleUnit = 4101;      // PrinterData
constexpr WORD kIdStapleOn = 5134;        // PrinterData
constexpr WORD kIdCustomPaperOn = 5200;   // PrinterData
constexpr WORD kIdEmulationOn = 5201;     // PrinterData
// AddUserPaper reads the name of slot n from id 5929 + n, so slot 2 is id 5931.
constexpr WORD kIdUserPaperName = 5929;   // PrinterData, slot 0; slots follow
constexpr WORD kHeaderItemColor = 5;
constexpr WORD kHeaderItemPrintRate = 16;
constexpr DWORD kColorClassColor = 2;
constexpr DWORD kColorClassColorSpot = 18;
// PapersFromModel leaves out paper records with these two ids; the merged list path does not test
// for them.
constexpr WORD kPaperHiddenA = 311;
constexpr WORD kPaperHiddenB = 312;
constexpr WORD kPaperRecordType = 10;
constexpr UINT kIdsUserPaperFormat = 5174;
constexpr UINT kIdsLabelSeparator = 2009;
constexpr LONG kTrueTypeAnswer = 6;       // DCTT_DOWNLOAD | DCTT_SUBDEV
// Windows defines this answer as the degrees by which portrait is turned counterclockwise to give
// landscape.
constexpr LONG kOrientationAnswer = 90;
constexpr int kResourceTextChars = 256;
// The division drops the remainder: 215900 becomes 2159, which is 215.9 mm.
constexpr int kFormUnitsPerTenthMm = 100; // merged list sizes are in 0.001 mm
constexpr WCHAR kCarriageReturn = u'\r';

// ---- Small helpers ------------------------------------------------------------------------------------------

struct GlobalDeleter {
  // Frees the blocks from GlobalAlloc and from dmx_AllocSettingsBuffer alike; unique_ptr does not
  // call it for a null pointer.
  void operator()(void* p) const { GlobalFree(p); }
};
using GlobalPtr = std::unique_ptr<BYTE, GlobalDeleter>;

// A failed read and a stored value equal to the fallback look the same to the caller, so pick a
// fallback that means "off" or "not set". Callers pass null for the store that the id does not
// live in.
LONG ReadOr(WORD id, void* settings, void* printerData, LONG fallback) {
  LONG v = 0;
  return ddm_ReadIntSetting(id, settings, printerData, &v) ? v : fallback;
}

// Folds ASCII letters only; other characters come back as they are and so must match exactly.
WCHAR FoldCase(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - u'a' + u'A') : c; }

// Copies at most `chars` - 1 characters of a text into a slot of `chars` characters, the rest zero.
void PutName(BYTE* slot, const std::u16string& text, int chars) {
  // The buffer starts zeroed and one place is held back, so the slot always ends in a null: 64
  // characters hold at most 63 of text. The whole slot is overwritten, and `chars` must be at
  // least 1.
  std::vector<WCHAR> buffer(static_cast<size_t>(chars), 0);
  const size_t n = std::min(text.size(), static_cast<size_t>(chars - 1));
  std::copy_n(text.begin(), n, buffer.begin());
  std::memcpy(slot, buffer.data(), buffer.size() * sizeof(WCHAR));
}

// Gives an empty string when the module or the text is missing. Callers rely on this: an empty
// format leaves a user paper with its plain name, and an empty separator turns separator trimming
// off.
std::u16string LoadResourceText(UINT id) {
  WCHAR text[kResourceTextChars] = {};
  HMODULE module = sys_GetResourceModule();
  if (module == nullptr || LoadStringW(module, id, text, kResourceTextChars) <= 0) return {};
  return std::u16string(text);
}

// One option of a setting: its display name and value bytes.
struct OptionEntry {
  std::u16string name;
  // At least four bytes once ReadOptions has filled it, so it can be read as a DWORD.
  std::vector<BYTE> value;
};

// The options of a setting in model order; false when the setting or an option cannot be read.
bool ReadOptions(DriverContext* context, WORD id, std::vector<OptionEntry>* options) {
  WORD shape = 0;
  WORD count = 0;
  const WCHAR* name = nullptr;
  ModelRecord* feature = nullptr;
  WORD error = 0;
  // Only the count is used from here on, so the feature record can be released at once.
  if (!mdb_GetFeatureInfo(context, id, &shape, &count, &name, &feature, &error)) return false;
  (void)mdb_ReleaseRecord(feature);
  // Option numbers start at 1. When an option fails, those read before it stay in the list, which
  // matters to a caller that ignores the result.
  for (WORD n = 1; n <= count; ++n) {
    ModelOptionValue* option = nullptr;
    if (!mdb_GetOptionValue(context, id, n, &option, &error) || option == nullptr) return false;
    OptionEntry entry;
    entry.name = option->name;
    // Values of type 6 are not copied; such an entry ends up as four zero bytes. Name and bytes
    // are copied here because the option is released before the next one is read.
    if (const void* data = option->value.Data(); data != nullptr && option->value.type != 6) {
      const auto* bytes = static_cast<const BYTE*>(data);
      entry.value.assign(bytes, bytes + option->value.bytes.size());
    }
    auto* record = static_cast<ModelRecord*>(option);
    (void)mdb_ReleaseRecordRef(&record);
    // Pads short values with zeros: the two bytes 07 00 become 07 00 00 00, which reads as 7.
    entry.value.resize(std::max<size_t>(entry.value.size(), sizeof(DWORD)), 0);
    options->push_back(std::move(entry));
  }
  return true;
}

// Takes the first four bytes in the machine's byte order and ignores the rest; a shorter value is
// filled up with zeros.
DWORD ValueAsDword(const std::vector<BYTE>& value) {
  DWORD v = 0;
  std::memcpy(&v, value.data(), std::min(value.size(), sizeof v));
  return v;
}

// ---- Paper list -----------------------------------------------------------------------------------------------

struct PaperEntry {
  // Stays 0 for a model paper whose record name matches no spooler form.
  WORD code;
  std::u16string name;
  LONG width;   // 0.1 mm
  LONG length;
  // Custom entries are left out of the extent answers and may take their size from the working
  // record.
  bool custom;
};

// An unreadable setting counts as off.
bool CustomPaperOn(void* printerData) { return ReadOr(kIdCustomPaperOn, nullptr, printerData, 0) == 1; }

// The first spooler form named exactly `name`; null when none.
const DdmForm* FindForm(const DdmFormTable& forms, const std::u16string& name) {
  // The comparison is case-sensitive. The result points into the table, so use it before
  // ddm_FreeSpoolerForms runs.
  for (DWORD i = 0; i < forms.count; ++i) {
    if (forms.forms[i].name != nullptr && name == forms.forms[i].name) return &forms.forms[i];
  }
  return nullptr;
}

bool PapersFromMergedList(HANDLE printer, DriverContext* context, void* printerData,
                          std::vector<PaperEntry>* papers) {
  if (cfg_BuildPaperFormList(printer, context, printerData) != PFL_OK || context->paperList == nullptr) return false;
  WORD count = 0;
  // A failed count skips the loop but still reaches the release of the list below.
  bool ok = cfg_CountPaperFormItems(context, &count, PFL_COUNT_ALL) == PFL_OK;
  const bool customOn = CustomPaperOn(printerData);
  for (WORD i = 0; ok && i < count; ++i) {
    const PaperFormItem& item = context->paperList->items[i];
    const bool custom = item.paperId == PFL_CUSTOM_PAPER_ID;
    if (custom && !customOn) continue;
    // The search stops at the end of the array, so a name that fills all its characters without a
    // null is still read within bounds. The entry keeps its own copy and outlives the list.
    std::u16string name(item.name, std::find(item.name, item.name + PFL_NAME_CHARS, u'\0'));
    papers->push_back({custom ? kDdmCustomPaper : item.formNumber, name, item.width / kFormUnitsPerTenthMm,
                       item.length / kFormUnitsPerTenthMm, custom});
  }
  (void)cfg_FreePaperFormList(context);
  return ok;
}

// A user paper slot: listed only when its stored name is a spooler form (the form gives its code and size).
void AddUserPaper(int slot, void* printerData, const DdmFormTable& forms, const std::u16string& format,
                  std::vector<PaperEntry>* papers) {
  BYTE value[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  // Both an unreadable slot and one that holds something other than text are passed over silently,
  // so one unset user paper does not spoil the list.
  if (ddm_GetSettingById(static_cast<WORD>(kIdUserPaperName + slot), nullptr, printerData, &type, &size, value) !=
          DDM_OK ||
      type != DDM_WSTR) {
    return;
  }
  // For a text setting the value slot holds a pointer to the characters, not the characters
  // themselves.
  const WCHAR* text = nullptr;
  std::memcpy(&text, value, sizeof text);
  // The size is in bytes, so anything below 2 holds no character; the next line halves it to get
  // the character limit.
  if (text == nullptr || size < 2) return;
  std::u16string name(text, std::find(text, text + size / 2, u'\0'));
  const DdmForm* form = name.empty() ? nullptr : FindForm(forms, name);
  if (form == nullptr) return;
  std::u16string label = name;
  if (!format.empty()) {
    // The label shows whole millimetres while the entry keeps tenths: a width of 2159 is shown as
    // 215. If formatting fails, the plain name stays.
    WCHAR out[CAP_PAPER_NAME_CHARS] = {};
    // The format's text is the resource file's: the label is capped at the slot's 64 characters.
    if (util_FormatPositional(out, CAP_PAPER_NAME_CHARS, format.c_str(),
                              {name.c_str(), static_cast<LONG>(form->width / 10),
                               static_cast<LONG>(form->length / 10)}) > 0) {
      label = out;
    }
  }
  papers->push_back({form->code, label, form->width, form->length, false});
}

bool PapersFromModel(HANDLE printer, DriverContext* context, void* printerData, std::vector<PaperEntry>* papers) {
  std::vector<OptionEntry> options;
  if (!ReadOptions(context, kIdPaperSize, &options)) return false;
  // Starts zeroed, so if no forms are filled in, FindForm finds nothing: user papers drop out and
  // the ordinary ones stay listed with code 0.
  DdmFormTable forms{};
  (void)ddm_EnumSpoolerForms(printer, &forms);
  const bool customOn = CustomPaperOn(printerData);
  const std::u16string format = LoadResourceText(kIdsUserPaperFormat);
  bool ok = true;
  for (const OptionEntry& option : options) {
    WORD type = 0;
    WORD error = 0;
    // Each option value leads to a linked record that holds the paper's id, name and size. An
    // option without one is skipped and is not an error.
    ModelRecord* paper = mdb_GetLinkedRecordByValue(context, kIdPaperSize, option.value.data(), &type, &error);
    if (paper == nullptr) continue;
    // Id, name and size are copied out before the record is released; `paper` must not be used
    // after that.
    const WORD id = paper->id;
    const bool isPaper = type == kPaperRecordType;
    std::u16string recordName;
    MdbSizePair pair{};
    if (isPaper) {
      if (const WCHAR* n = mdb_RecordName(paper); n != nullptr) recordName = n;
      (void)mdb_GetPaperSize(paper, &pair);
    }
    (void)mdb_ReleaseRecord(paper);
    // The type is tested first because the id only means a paper when the linked record is a paper
    // record.
    if (!isPaper || id == kPaperHiddenA || id == kPaperHiddenB) continue;
    if (id == kDdmCustomPaper && !customOn) continue;
    // A user slot takes code, name and size from its spooler form, so the model's own values are
    // not used for it.
    if (ddm_IsUserPaperSlot(id)) {
      AddUserPaper(ddm_UserPaperSlotIndex(id), printerData, forms, format, papers);
      continue;
    }
    // The listed name is the option's; the record's own name serves only to find the spooler form.
    PaperEntry entry{0, option.name, pair.width, pair.length, id == kDdmCustomPaper};
    if (entry.custom) {
      entry.code = kDdmCustomPaper;
      WORD w = 0;
      WORD l = 0;
      // The model's default size replaces the linked record's size; if it cannot be read, the
      // record's size stays.
      if (mdb_GetDefaultSize(context, kIdPaperSize, &w, &l, &error)) {
        entry.width = w;
        entry.length = l;
      }
    } else if (const DdmForm* form = FindForm(forms, recordName); form != nullptr) {
      // The form supplies only the code; width and length remain the model's.
      entry.code = form->code;
    }
    papers->push_back(std::move(entry));
  }
  // Must come after the loop, which looks up forms in this table. The entries hold copies, so they
  // stay valid.
  ddm_FreeSpoolerForms(&forms);
  return ok;
}

bool BuildPaperList(HANDLE printer, DriverContext* context, void* printerData, std::vector<PaperEntry>* papers) {
  // Both sources fill the same kind of entry in 0.1 mm, so PaperHandler need not know which one
  // was used.
  if (cfg_IsPaperFormListEnabled(context, printerData)) {
    return PapersFromMergedList(printer, context, printerData, papers);
  }
  return PapersFromModel(printer, context, printerData, papers);
}

// The working record's own size for the custom entry, when its paper is the custom size and the size lies
// within the model's custom limits.
void ApplyWorkingCustomSize(DriverContext* context, SettingsRecord* settings, PaperEntry* entry) {
  // A record with any other paper leaves the model's default custom size in place.
  if (settings == nullptr || ReadOr(kIdPaperSize, settings, nullptr, 0) != kDdmCustomPaper) return;
  const LONG width = ReadOr(kIdPaperWidth, settings, nullptr, 0);
  const LONG length = ReadOr(kIdPaperLength, settings, nullptr, 0);
  LONG minW = 0, minL = 0, maxW = 0, maxL = 0;
  if (!ddm_GetPaperSizeRange(context, PFL_RANGE_PAPER_ID, &minW, &minL, &maxW, &maxL)) return;
  // The limits are inclusive and both sides must fit. Otherwise neither is taken, so the entry
  // never mixes a working width with a default length.
  if (width >= minW && width <= maxW && length >= minL && length <= maxL) {
    entry->width = width;
    entry->length = length;
  }
}

LONG PaperHandler(HANDLE printer, WORD code, void* output, WORD, SettingsRecord* settings, void* printerData,
                  DriverContext* context) {
  std::vector<PaperEntry> papers;
  // An empty list is an error here, unlike in TrayHandler, where it answers 0.
  if (!BuildPaperList(printer, context, printerData, &papers) || papers.empty()) return CAP_ERROR;
  if (code == DC_MINEXTENT || code == DC_MAXEXTENT) {
    const bool wantMin = code == DC_MINEXTENT;
    bool any = false;
    LONG width = 0;
    LONG length = 0;
    for (const PaperEntry& p : papers) {
      // The custom entry does not count towards the extents; a list that holds nothing else
      // answers CAP_ERROR.
      if (p.custom) continue;
      // The first counted paper sets the starting values. Width and length are then followed
      // separately, so the result may match no single paper.
      width = !any ? p.width : (wantMin ? std::min(width, p.width) : std::max(width, p.width));
      length = !any ? p.length : (wantMin ? std::min(length, p.length) : std::max(length, p.length));
      any = true;
    }
    if (!any) return CAP_ERROR;
    // Length goes in the high word, width in the low word. With papers 2100 x 2970 and 2159 x 2794
    // the minimum is 2100 x 2794, packed as 0x0AEA0834.
    return static_cast<LONG>((static_cast<DWORD>(length & 0xFFFF) << 16) | static_cast<DWORD>(width & 0xFFFF));
  }
  const auto count = static_cast<LONG>(papers.size());
  // A null output asks for the count alone. The buffer's size is not passed in, so the caller must
  // provide room for that many entries of the code's slot size.
  if (output == nullptr) return count;
  auto* out = static_cast<BYTE*>(output);
  for (size_t i = 0; i < papers.size(); ++i) {
    PaperEntry& p = papers[i];
    if (code == DC_PAPERS) {
      const WORD value = p.code;
      std::memcpy(out + i * sizeof value, &value, sizeof value);
    } else if (code == DC_PAPERSIZE) {
      // Changes the entry in this call's own list only; the model and the working record are left
      // alone.
      if (p.custom) ApplyWorkingCustomSize(context, settings, &p);
      const CapPaperSize size{p.width, p.length};
      std::memcpy(out + i * sizeof size, &size, sizeof size);
    } else {
      PutName(out + i * CAP_PAPER_NAME_CHARS * sizeof(WCHAR), p.name, CAP_PAPER_NAME_CHARS);
    }
  }
  return count;
}

// ---- Tray list ----------------------------------------------------------------------------------------------

struct TrayEntry {
  std::u16string name;
  // The model's value at first; under emulation BuildTrayList may replace it with the Windows
  // value.
  WORD value;
  bool secondSource;  // also a value of setting 265: resolved as a change of 265
};

std::u16string TrayName(std::u16string name, WCHAR separator) {
  // Only the part before the first carriage return is shown, less one separator directly before
  // it. With separator "-", "Tray 1-" followed by a carriage return and more text gives "Tray 1".
  const size_t cr = name.find(kCarriageReturn);
  if (cr == std::u16string::npos) return name;
  size_t end = cr;
  // The test for `end > 0` covers a name that starts with the carriage return; it gives an empty
  // name.
  if (end > 0 && separator != 0 && FoldCase(name[end - 1]) == FoldCase(separator)) --end;
  return name.substr(0, end);
}

// Whether the constraints allow choosing the source on the working settings (each trial on a scratch copy).
bool SourceAllowed(HANDLE printer, DriverContext* context, SettingsRecord* settings, void* printerData,
                   const TrayEntry& tray) {
  // One zeroed block holds the settings record with the printer data right behind it. If it cannot
  // be allocated, the source counts as not allowed.
  GlobalPtr scratch(static_cast<BYTE*>(GlobalAlloc(GPTR, kSettingsRecordSize + kPrinterDataSize)));
  if (!scratch) return false;
  // Both sources are copied at full record size, so neither pointer may be null or lead to a
  // shorter buffer.
  std::memcpy(scratch.get(), settings, kSettingsRecordSize);
  std::memcpy(scratch.get() + kSettingsRecordSize, printerData, kPrinterDataSize);
  BYTE slot[kDdmValueSlotBytes] = {};
  std::memcpy(slot, &tray.value, sizeof tray.value);
  ChangeSet set;
  cst_InitChangeSet(&set);
  const WORD id = tray.secondSource ? DDM_ID_PAPER_SOURCE : DDM_ID_DEFAULT_SOURCE;
  // The type has to go with the id chosen above: unsigned for 265, signed for the default source.
  const WORD type = tray.secondSource ? DDM_USHORT : DDM_SHORT;
  const int result = cst_ResolveChange(CST_MODE_ALL, printer, context, scratch.get(),
                                       scratch.get() + kSettingsRecordSize, nullptr, id, type, slot, &set, nullptr, 0);
  // The outcome is read before the change set is reset below. Outcomes other than these two count
  // as allowed.
  const bool allowed = result == CST_OK && set.outcome != CST_OUTCOME_ERROR &&
                       set.outcome != CST_OUTCOME_NOT_APPLICABLE;
  cst_ResetChangeSet(&set);
  return allowed;
}

bool BuildTrayList(HANDLE printer, DriverContext* context, SettingsRecord* settings, void* printerData,
                   std::vector<TrayEntry>* trays) {
  std::vector<OptionEntry> sources;
  std::vector<OptionEntry> secondSources;
  if (!ReadOptions(context, DDM_ID_DEFAULT_SOURCE, &sources)) return false;
  (void)ReadOptions(context, DDM_ID_PAPER_SOURCE, &secondSources);
  // Only the first character of this text is used; 0 means no separator is trimmed.
  const std::u16string separatorText = LoadResourceText(kIdsLabelSeparator);
  const WCHAR separator = separatorText.empty() ? 0 : separatorText[0];
  std::vector<TrayEntry> all;
  for (const OptionEntry& o : sources) {
    TrayEntry t{TrayName(o.name, separator), static_cast<WORD>(ValueAsDword(o.value) & 0xFFFF), false};
    for (const OptionEntry& s : secondSources) {
      // A value found in both lists is tried as a change of 265. If the model has no readable 265
      // options, the sources are tried as changes of 13.
      if (static_cast<WORD>(ValueAsDword(s.value) & 0xFFFF) == t.value) t.secondSource = true;
    }
    all.push_back(std::move(t));
  }
  for (const TrayEntry& t : all) {
    // The trial uses the model's own value, so it has to come before the emulation rewrite below.
    if (SourceAllowed(printer, context, settings, printerData, t)) trays->push_back(t);
  }
  // The rewrite needs both an active emulation and a non-zero PrinterData 5201; otherwise the
  // allowed sources are the final list.
  if (!cfg_IsDmeActive(context->dme) || ReadOr(kIdEmulationOn, nullptr, printerData, 0) == 0) return true;
  WORD pairCount = 0;
  DmeValuePair* pairs = nullptr;
  if (dme_GetChangedPairs(context->dme, DME_ITEM_BIN, &pairCount, &pairs) != 1) return false;
  std::vector<TrayEntry> rewritten;
  for (const TrayEntry& t : *trays) {
    bool isWindowsValue = false;
    // A source whose number is also a pair's Windows value is dropped, because that number now
    // belongs to the mapped source. With sources 1, 2, 7 and a pair of Windows 2 and driver 7, 1
    // and 7 remain.
    for (WORD i = 0; i < pairCount; ++i) isWindowsValue |= pairs[i].windowsValue == t.value;
    if (!isWindowsValue) rewritten.push_back(t);
  }
  // A pair whose driver value is no listed source gives no entry: an unfilled entry is not counted.
  for (WORD i = 0; i < pairCount; ++i) {
    for (const TrayEntry& t : *trays) {
      if (t.value != pairs[i].driverValue) continue;
      // Mapped sources are added at the end under the Windows value. In the same example the list
      // becomes 1, 7, 2, where 2 carries the name of source 7.
      TrayEntry mapped = t;
      mapped.value = static_cast<WORD>(pairs[i].windowsValue);
      rewritten.push_back(mapped);
      break;
    }
  }
  // The pair array belongs to this function once the call has returned it.
  if (pairs != nullptr) GlobalFree(pairs);
  *trays = std::move(rewritten);
  return true;
}

LONG TrayHandler(HANDLE printer, WORD code, void* output, WORD, SettingsRecord* settings, void* printerData,
                 DriverContext* context) {
  std::vector<TrayEntry> trays;
  // The list is built afresh on each call, trials included, so a count call and the fill call
  // after it agree only if the settings have not changed in between.
  if (!BuildTrayList(printer, context, settings, printerData, &trays)) return CAP_ERROR;
  const auto count = static_cast<LONG>(trays.size());
  if (output == nullptr) return count;
  auto* out = static_cast<BYTE*>(output);
  for (size_t i = 0; i < trays.size(); ++i) {
    if (code == DC_BINS) {
      std::memcpy(out + i * sizeof(WORD), &trays[i].value, sizeof(WORD));
    } else {
      PutName(out + i * CAP_BIN_NAME_CHARS * sizeof(WCHAR), trays[i].name, CAP_BIN_NAME_CHARS);
    }
  }
  return count;
}

// ---- Option lists of the model --------------------------------------------------------------------------------

LONG ResolutionHandler(HANDLE, WORD, void* output, WORD, SettingsRecord*, void*, DriverContext* context) {
  std::vector<OptionEntry> options;
  if (!ReadOptions(context, kIdResolution, &options)) return CAP_ERROR;
  if (output != nullptr) {
    for (size_t i = 0; i < options.size(); ++i) {
      // The pair keeps dmPrintQuality in its high half and dmYResolution in its low half.
      const DWORD v = ValueAsDword(options[i].value);
      // For example, 0x04B00258 gives 1200 by 600.
      const CapResolution r{static_cast<LONG>(v >> 16), static_cast<LONG>(v & 0xFFFF)};
      std::memcpy(static_cast<BYTE*>(output) + i * sizeof r, &r, sizeof r);
    }
  }
  return static_cast<LONG>(options.size());
}

LONG MediaReadyHandler(HANDLE, WORD, void* output, WORD, SettingsRecord*, void*, DriverContext* context) {
  std::vector<OptionEntry> options;
  // Takes the names straight from the paper size options, without PaperHandler's filters and form
  // lookups, so the count can differ from that of DC_PAPERNAMES.
  if (!ReadOptions(context, kIdPaperSize, &options)) return CAP_ERROR;
  if (output != nullptr) {
    for (size_t i = 0; i < options.size(); ++i) {
      PutName(static_cast<BYTE*>(output) + i * CAP_PAPER_NAME_CHARS * sizeof(WCHAR), options[i].name,
              CAP_PAPER_NAME_CHARS);
    }
  }
  return static_cast<LONG>(options.size());
}

// ---- Single answers -------------------------------------------------------------------------------------------

LONG RecordFieldHandler(HANDLE, WORD code, void*, WORD, SettingsRecord* settings, void*, DriverContext*) {
  WORD id = 0;
  switch (code) {
    case DC_VERSION: id = kIdSpecVersion; break;
    case DC_DRIVER: id = kIdFormatVersion; break;
    case DC_SIZE: id = kIdSize; break;
    case DC_EXTRA: id = kIdDriverExtra; break;
    // DC_FIELDS arrives here; it is the remaining code that the table sends to this handler.
    default: id = DDM_ID_FIELDS; break;
  }
  LONG value = 0;
  // The answer comes from the working record, after the caller's DEVMODE has been merged into it.
  return ddm_ReadIntSetting(id, settings, nullptr, &value) ? value : CAP_ERROR;
}

LONG ConstantHandler(HANDLE, WORD code, void* output, WORD, SettingsRecord*, void*, DriverContext*) {
  switch (code) {
    case DC_TRUETYPE: return kTrueTypeAnswer;
    case DC_ORIENTATION: return kOrientationAnswer;
    case DC_PRINTRATEUNIT: return PRINTRATEUNIT_PPM;
    case DC_FILEDEPENDENCIES:
      // Leaves an empty string in the caller's buffer to go with the count of 0.
      if (output != nullptr) std::memset(output, 0, sizeof(WCHAR));
      return 0;
    default: return CAP_ERROR;
  }
}

LONG CollateHandler(HANDLE, WORD, void*, WORD needs, SettingsRecord* settings, void* printerData,
                    DriverContext* context) {
  return cap_GetCollateCapability(needs, settings, printerData, context);
}

LONG ModelHeaderHandler(HANDLE, WORD code, void*, WORD, SettingsRecord*, void*, DriverContext* context) {
  if (context == nullptr || context->model == nullptr) return CAP_ERROR;
  if (code == DC_COPIES) return static_cast<LONG>(mdb_GetMaxCopies(&context->model));
  if (code == DC_COLORDEVICE) {
    BYTE item = 0;
    // An unreadable colour class answers 0, not a colour device, and not CAP_ERROR.
    if (mdb_ReadHeaderItem(context->model, kHeaderItemColor, 1, 0, &item) != MDB_OK) return 0;
    return item == kColorClassColor || item == kColorClassColorSpot ? 1 : 0;
  }
  // DC_PRINTRATE and DC_PRINTRATEPPM share this value; ConstantHandler gives the unit as pages per
  // minute.
  return static_cast<LONG>(mdb_GetHeaderItem(context->model, kHeaderItemPrintRate, 2, 0));
}

LONG PrinterDataHandler(HANDLE, WORD code, void*, WORD, SettingsRecord*, void* printerData, DriverContext*) {
  // Duplex accepts any non-zero value, while stapling below needs both settings to be exactly 1.
  // Unreadable settings answer 0.
  if (code == DC_DUPLEX) return ReadOr(kIdDuplexUnit, nullptr, printerData, 0) != 0 ? 1 : 0;
  return ReadOr(kIdStapleUnit, nullptr, printerData, 0) == 1 && ReadOr(kIdStapleOn, nullptr, printerData, 0) == 1
             ? 1
             : 0;
}

// ---- Preparation --------------------------------------------------------------------------------------------

// The printer's default DEVMODE converted into `devmode` (1592 bytes), with the configuration's enforced
// values; false when the printer gives none that converts.
bool LoadPrinterDefaultDevmode(HANDLE printer, DriverContext* context, void* devmode) {
  LONG size = kDriverDevmodeSize;
  LONG converted = 0;
  PRINTER_INFO_2W* info =
      dmx_GetPrinterDefaultDevmode(printer, context, static_cast<DEVMODEW*>(devmode), &size, &converted);
  // The returned printer info is a separate block that must be freed here; the converted DEVMODE
  // is already in the caller's buffer.
  if (info != nullptr) GlobalFree(info);
  return converted != 0;
}

bool BuildWorkingSettings(HANDLE printer, DriverContext* context, void* printerData, const DEVMODEW* devmode,
                          SettingsRecord* settings) {
  (void)LoadPrinterDefaultDevmode(printer, context, settings);
  // Without a caller's DEVMODE the printer's defaults are the working settings.
  if (devmode == nullptr) return true;
  // The merge must come before the paper copy below, which overwrites the paper fields the merge
  // has left.
  if (!ddm_MergeDevmode(context, settings, devmode, printerData, printer, DDM_MERGE_OP_STRICT)) return false;
  // The caller's paper fields go in as they are, read through a bounded copy of its DEVMODE.
  GlobalPtr copy(static_cast<BYTE*>(dmx_AllocSettingsBuffer(kBufferKindRecord)));
  if (!copy) return false;
  auto* record = reinterpret_cast<SettingsRecord*>(copy.get());
  (void)ddm_ReadCallerDevmode(devmode, ddm_DeclaredDevmodeBytes(devmode), nullptr, record);
  // These values are copied without a range check; ApplyWorkingCustomSize tests the size against
  // the model's limits before using it. One failed read or write fails the whole preparation, and
  // the capability answers CAP_ERROR.
  for (WORD id : {kIdPaperWidth, kIdPaperLength, kIdPaperSize}) {
    LONG value = 0;
    if (!ddm_ReadIntSetting(id, record, nullptr, &value) || !ddm_WriteIntSetting(id, settings, nullptr, value)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The needs bits tell cap_DispatchCapability what to prepare, and a handler gets null for the
// rest. A handler that starts to use the context, settings or printer data needs its row changed
// too. Keep CAP_ROW_COUNT equal to the number of rows: a larger count would add zeroed rows with a
// null handler.
const CapabilityRow g_capRows[CAP_ROW_COUNT] = {
    {DC_PAPERNAMES, PaperHandler, CAP_NEED_ALL},
    {DC_PAPERSIZE, PaperHandler, CAP_NEED_ALL},
    {DC_PAPERS, PaperHandler, CAP_NEED_ALL},
    {DC_BINS, TrayHandler, CAP_NEED_ALL},
    {DC_BINNAMES, TrayHandler, CAP_NEED_ALL},
    {DC_ENUMRESOLUTIONS, ResolutionHandler, CAP_NEED_CONTEXT},
    {DC_TRUETYPE, ConstantHandler, 0},
    {DC_VERSION, RecordFieldHandler, CAP_NEED_ALL},
    {DC_DRIVER, RecordFieldHandler, CAP_NEED_ALL},
    {DC_SIZE, RecordFieldHandler, CAP_NEED_ALL},
    {DC_EXTRA, RecordFieldHandler, CAP_NEED_ALL},
    {DC_FIELDS, RecordFieldHandler, CAP_NEED_ALL},
    {DC_COPIES, ModelHeaderHandler, CAP_NEED_CONTEXT},
    {DC_DUPLEX, PrinterDataHandler, CAP_NEED_CONTEXT | CAP_NEED_PRINTER_DATA},
    {DC_ORIENTATION, ConstantHandler, 0},
    {DC_FILEDEPENDENCIES, ConstantHandler, 0},
    {DC_MINEXTENT, PaperHandler, CAP_NEED_ALL},
    {DC_MAXEXTENT, PaperHandler, CAP_NEED_ALL},
    {DC_COLLATE, CollateHandler, CAP_NEED_ALL},
    {DC_COLORDEVICE, ModelHeaderHandler, CAP_NEED_CONTEXT},
    {DC_MEDIAREADY, MediaReadyHandler, CAP_NEED_CONTEXT},
    {DC_PRINTRATE, ModelHeaderHandler, CAP_NEED_CONTEXT},
    {DC_PRINTRATEPPM, ModelHeaderHandler, CAP_NEED_CONTEXT},
    {DC_PRINTRATEUNIT, ConstantHandler, CAP_NEED_CONTEXT},
    {DC_STAPLE, PrinterDataHandler, CAP_NEED_ALL},
};

LONG cap_DispatchCapability(HANDLE printer, LPCWSTR deviceName, WORD code, void* output, const DEVMODEW* devmode) {
  (void)deviceName;
  const CapabilityRow* row = nullptr;
  // The first row with the code wins, so a second row for the same code would have no effect.
  for (const CapabilityRow& r : g_capRows) {
    if (r.code == code) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) return CAP_ERROR;
  DriverContext* context = nullptr;
  GlobalPtr printerData;
  GlobalPtr settings;
  LONG result = CAP_ERROR;
  bool prepared = true;
  // The steps build on each other: printer data needs the context, and settings need both. A row
  // that asks for a later step without the earlier ones fails with CAP_ERROR.
  if ((row->needs & CAP_NEED_CONTEXT) != 0) {
    context = mdb_OpenDriverContext(printer);
    prepared = context != nullptr;
  }
  if (prepared && (row->needs & CAP_NEED_PRINTER_DATA) != 0) {
    printerData.reset(static_cast<BYTE*>(GlobalAlloc(GPTR, kPrinterDataSize)));
    prepared = context != nullptr && printerData && store_LoadPrinterData(printer, printerData.get(), context);
  }
  if (prepared && (row->needs & CAP_NEED_SETTINGS) != 0) {
    // Released by its owner on return, as is the printer data, whichever step fails.
    settings.reset(static_cast<BYTE*>(dmx_AllocSettingsBuffer(kBufferKindRecord)));
    prepared = context != nullptr && settings && printerData &&
               BuildWorkingSettings(printer, context, printerData.get(), devmode,
                                    reinterpret_cast<SettingsRecord*>(settings.get()));
  }
  if (prepared) {
    // Runs while the context is still open, since handlers read the model through it. What they
    // return is a number or a copy in the output buffer.
    result = row->handler(printer, code, output, row->needs, reinterpret_cast<SettingsRecord*>(settings.get()),
                          printerData.get(), context);
  }
  if (context != nullptr) (void)mdb_CloseDriverContext(context);
  return result;
}

LONG cap_GetCollateCapability(WORD needs, SettingsRecord* settings, void* printerData, DriverContext* context) {
  (void)needs;
  // Comes before the null checks, so a fax build answers 1 even without settings, printer data or
  // context.
  if (cst_IsFaxBuild()) return 1;
  if (settings == nullptr || printerData == nullptr || context == nullptr || context->model == nullptr) return 0;
  ModelCapabilities caps{};
  // Missing input and unreadable capability words both answer 0, no collation, where other
  // handlers would give CAP_ERROR.
  if (mdb_ReadCapabilityWords(context->model, &caps) != 1) return 0;
  const int support = ddm_GetCollateSupport(settings, printerData, &caps);
  // Support levels 1 and 2 both count as able to collate, the same two for which
  // ddm_UpdateCollateFlag sets DM_COLLATE.
  return support == 1 || support == 2 ? 1 : 0;
}
#endif  // !MIREL_BUILD_RENDER
