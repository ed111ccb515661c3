// DrvEscape: the dispatcher over the standard, application and private codes, and the private protocol of the
// user interface (settings, printer data, margins, the batch lock, names, header table, blobs, job words).
#include <algorithm>
#include <cstring>

#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/esc_escape.h"
#include "render/pipeline/esc_seams.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_header.h"
#include "render/pipeline/pdev_paper.h"
#include "render/pipeline/render_pdev.h"
#include "settings/driver_context.h"
#include "settings/model_config.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "win/windows.h"

namespace {

// Routes an escape call to the body that handles it. esc_Escape answers support queries first,
// then insists on a valid PDEV, then looks the code up in the sorted private table, and leaves the
// rest to esc_AppEscape. The private bodies share one signature and work on the PDEV, each
// checking its own buffers, many by exact size. SettingsLock sets a refusing bit in the PDEV, and
// the setters that test it through esc_IsLocked then change nothing. Stored blobs and the header
// table live on the PDEV's heap and are replaced as a whole.
constexpr WORD kIdPrinterDataDriverVersion = 8204;
constexpr WORD kIdPrinterDataFormatVersion = 8203;
// Model capability: the paper region follows the system's country.
constexpr DWORD kCapRegionFromCountry = 0x400000;
// One character less than the buffer, which leaves room for the terminator.
constexpr DWORD kDocumentNameChars = kSnapshotTextChars - 1;
constexpr WORD kBlobAskLength = 0;
constexpr WORD kBlobAskData = 1;

// One private code: whether it is a lockable setter, and its body.
using PrivateFn = LONG (*)(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out);
// The row carries no lock flag: a body that has to respect the batch lock calls esc_IsLocked
// itself, and a new setter must do the same.
struct PrivateRow {
  ULONG code;
  PrivateFn fn;
};

void WriteU32(BYTE* bytes, DWORD value) { std::memcpy(bytes, &value, sizeof value); }

// The size must match exactly, so a longer buffer is refused like a shorter one. A sender with
// another idea of the record's layout is caught here when its size differs.
bool HasInput(ULONG inSize, const BYTE* in, ULONG exact) { return in != nullptr && inSize == exact; }
bool HasOutput(ULONG outSize, const BYTE* out, ULONG exact) { return out != nullptr && outSize == exact; }

// A u32 answer into an output of at least 4 bytes; -1 without one.
LONG AnswerU32(ULONG outSize, BYTE* out, DWORD value)
{
  // Unlike HasOutput, a larger buffer is accepted; the bytes after the first four stay as they
  // were.
  if (out == nullptr || outSize < sizeof(DWORD)) return ESC_REFUSED;
  WriteU32(out, value);
  return ESC_DONE;
}

// A text of `chars` characters in place, cut to its last character so that it always ends.
void Terminate(WCHAR* text, DWORD chars) { text[chars - 1] = 0; }

// ---- Settings and printer data ---------------------------------------------------------------------------

// A settings record of this driver: the public size, a private part of ours (alone or as in the hand-over) and
// this driver's versions. Anything else would be read with the wrong offsets.
bool IsOurSettingsRecord(const SettingsRecord& record)
{
  const DEVMODEW& pub = record.devmode.dmPublic;
  if (pub.dmSize != kPublicDevmodeSize) return false;
  // Both sizes are accepted because a record from the hand-over carries more after the private
  // part; SetSettings cuts the size back afterwards.
  if (pub.dmDriverExtra != kPrivateDevmodeSize && pub.dmDriverExtra != kHandoverDriverExtra) return false;
  return record.devmode.dmPrivate.driverVersion == kDriverVersion &&
         record.devmode.dmPrivate.formatVersion == kFormatVersion;
}

// The administrator's enforced values over whatever the sender delivered, as at enable: a private escape can
// come from any application, so it cannot lift a lock.
void ApplyEnforced(RenderPdev* pdev)
{
  // Without a context or its configuration there are no enforced values to apply, and the settings
  // stay as delivered.
  if (pdev->context == nullptr || pdev->context->config == nullptr) return;
  (void)cfg_ApplyAdminSettings(pdev->context->config, &pdev->settings, pdev->printerData, CFG_APPLY_ENFORCED);
}

LONG GetSettings(RenderPdev* pdev, ULONG, const BYTE*, ULONG outSize, BYTE* out)
{
  if (!HasOutput(outSize, out, sizeof(SettingsRecord))) return ESC_REFUSED;
  std::memcpy(out, &pdev->settings, sizeof(SettingsRecord));
  return ESC_DONE;
}

LONG SetSettings(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  // A locked call reports success although nothing changes, and this comes before the size check,
  // so even a malformed record gets ESC_DONE during the lock.
  if (esc_IsLocked(pdev)) return ESC_DONE;
  if (!HasInput(inSize, in, sizeof(SettingsRecord))) return ESC_REFUSED;
  // The record is examined in a copy, so the working settings stay untouched if it is refused.
  auto* record = static_cast<SettingsRecord*>(HeapAlloc(pdev->heap, 0, sizeof(SettingsRecord)));
  if (record == nullptr) return ESC_REFUSED;
  std::memcpy(record, in, sizeof(SettingsRecord));
  const bool ours = IsOurSettingsRecord(*record);
  if (ours) {
    // A hand-over record announces a larger extra size than the part kept here, so the size is set
    // to that of the private part alone.
    record->devmode.dmPublic.dmDriverExtra = kPrivateDevmodeSize;
    pdev->settings = *record;
    rset_NoteSettingsReplaced();
    // Has to follow the assignment, which would otherwise overwrite the enforced values with those
    // of the sender.
    ApplyEnforced(pdev);
    // Taken after the enforcement, so settings later brought back from this copy hold the enforced
    // values too.
    pdev->savedSettings = pdev->settings;
  }
  HeapFree(pdev->heap, 0, record);
  return ours ? ESC_DONE : ESC_REFUSED;
}

// The versions of a PrinterData record, read through the settings access with the PDEV's working settings.
bool IsOurPrinterData(RenderPdev* pdev, BYTE* record)
{
  // The candidate record is passed to the settings access in place of pdev->printerData, so the
  // versions checked are those of the new data and not of the data in use.
  for (const auto& [id, expected] : {std::pair{kIdPrinterDataDriverVersion, kDriverVersion},
                                     std::pair{kIdPrinterDataFormatVersion, kFormatVersion}}) {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    if (rset_GetSettingById(id, &pdev->settings, record, &type, &size, slot) != DDM_OK) return false;
    // A text or font type cannot hold a version number, so it is tested before the slot is read as
    // an integer.
    if (type == DDM_WSTR || type == DDM_LOGFONT || ddm_TypedValueAsInt(type, slot) != expected) return false;
  }
  return true;
}

LONG SetPrinterData(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  if (esc_IsLocked(pdev)) return ESC_DONE;
  if (!HasInput(inSize, in, kPrinterDataSize) || pdev->printerData == nullptr) return ESC_REFUSED;
  auto* record = static_cast<BYTE*>(HeapAlloc(pdev->heap, 0, kPrinterDataSize));
  if (record == nullptr) return ESC_REFUSED;
  std::memcpy(record, in, kPrinterDataSize);
  const bool ours = IsOurPrinterData(pdev, record);
  if (ours) {
    // Copied into the existing buffer, so pointers to pdev->printerData stay good. Enforcement
    // comes after it, as in SetSettings.
    std::memcpy(pdev->printerData, record, kPrinterDataSize);
    rset_NoteSettingsReplaced();
    ApplyEnforced(pdev);
  }
  HeapFree(pdev->heap, 0, record);
  return ours ? ESC_DONE : ESC_REFUSED;
}

LONG GetPrinterData(RenderPdev* pdev, ULONG, const BYTE*, ULONG outSize, BYTE* out)
{
  if (!HasOutput(outSize, out, kPrinterDataSize) || pdev->printerData == nullptr) return ESC_REFUSED;
  std::memcpy(out, pdev->printerData, kPrinterDataSize);
  return ESC_DONE;
}

// ---- Job words and answers -------------------------------------------------------------------------------

LONG QueryFaxModel(RenderPdev* pdev, ULONG, const BYTE*, ULONG outSize, BYTE* out)
{
  // Differs from the other word queries: a missing or short buffer sets the last error and answers
  // ESC_UNKNOWN, not ESC_REFUSED.
  if (out == nullptr || outSize < sizeof(DWORD)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ESC_UNKNOWN;
  }
  WriteU32(out, pdev->faxModel);
  return ESC_DONE;
}

LONG QuerySides(RenderPdev* pdev, ULONG, const BYTE*, ULONG outSize, BYTE* out)
{
  return AnswerU32(outSize, out, pdev->job.sides);
}

LONG QueryPageNumber(RenderPdev* pdev, ULONG, const BYTE*, ULONG outSize, BYTE* out)
{
  return AnswerU32(outSize, out, pdev->job.physicalPage);
}

LONG QueryJobId(RenderPdev* pdev, ULONG, const BYTE*, ULONG outSize, BYTE* out)
{
  return AnswerU32(outSize, out, pdev->jobId);
}

LONG SetPageMargins(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  if (!HasInput(inSize, in, sizeof(PageMarginRecord))) return ESC_REFUSED;
  PageMarginRecord record{};
  std::memcpy(&record, in, sizeof record);
  const HandoverMargins& handed = pdev->handoverMargins;
  // The identifiers are compared as 16-bit words. On a match the four margins sent are replaced,
  // and the rest of the record is kept as sent.
  if (record.paperId == static_cast<WORD>(handed.paperId)) {
    // The paper the settings were handed over with keeps the margins that came with it.
    record.left = static_cast<WORD>(handed.margins[0]);
    // The handed-over margins are ordered left, right, top, bottom, so index 1 is the right margin
    // and not the top one.
    record.right = static_cast<WORD>(handed.margins[1]);
    record.top = static_cast<WORD>(handed.margins[2]);
    record.bottom = static_cast<WORD>(handed.margins[3]);
  }
  pdev->pageMargins = record;
  return ESC_DONE;
}

LONG UiPresent(RenderPdev* pdev, ULONG, const BYTE*, ULONG, BYTE*)
{
  // QueryJobState combines this mark with the open state of the job.
  pdev->uiPresent = 1;
  return ESC_DONE;
}

LONG SettingsLock(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  if (in == nullptr || inSize < sizeof(WORD)) return ESC_REFUSED;
  WORD& lock = pdev->snapshot.escapeLock;
  const WORD value = esc_ReadU16(in);
  // Value 0 asks to begin a batch. When that is possible the lock word is left alone, so a
  // refusing bit set earlier is not cleared here.
  if (value == 0) {
    // A batch may change the job only between the document's start and its first page.
    const bool open = (pdev->job.state & JOB_OPEN) != 0;
    const bool started = (pdev->job.state & JOB_PAGES_STARTED) != 0;
    if (!open || started) lock |= SNAP_LOCK_REFUSING;
  } else if (value == 1) {
    // Value 1 ends the batch: it lifts the refusal and records that a batch has ended. Values
    // other than 0 and 1 change nothing and still answer ESC_DONE.
    lock = static_cast<WORD>((lock & ~SNAP_LOCK_REFUSING) | SNAP_LOCK_BATCH_ENDED);
  }
  return ESC_DONE;
}

LONG SetDocumentName(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  if (esc_IsLocked(pdev)) return ESC_DONE;
  if (in == nullptr || inSize == 0) return ESC_REFUSED;
  // At most cjIn / 2 characters are read, and at most 260 kept, always terminated.
  const DWORD chars = std::min<DWORD>(inSize / sizeof(WCHAR), kDocumentNameChars);
  WCHAR* name = pdev->snapshot.documentName;
  // Clearing the whole buffer removes the tail of a longer name stored before.
  std::memset(name, 0, sizeof pdev->snapshot.documentName);
  std::memcpy(name, in, chars * sizeof(WCHAR));
  Terminate(name, kSnapshotTextChars);
  return ESC_DONE;
}

LONG SetFaxList(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  if (esc_IsLocked(pdev)) return ESC_DONE;
  if (in == nullptr || inSize == 0) return ESC_UNKNOWN;
  // Without a fax model the list is accepted and ignored, so a sender need not know the model.
  if (pdev->faxModel == 0) return ESC_DONE;
  return esc_LoadFaxSendList(pdev, in, inSize) == 0 ? ESC_DONE : ESC_REFUSED;
}

// The header table is checked whole before it replaces the one held: sizes in 64 bits against the caps, every
// slot's length inside its slot and every placeholder offset inside the slot's header bytes.
bool CheckHeaderTable(ULONG inSize, const BYTE* in, JobHeaderTableHead* head)
{
  if (in == nullptr || inSize < sizeof(JobHeaderTableHead)) return false;
  std::memcpy(head, in, sizeof *head);
  if (head->count == 0 || head->count > kJobHeaderMaxSlots) return false;
  if (head->slotSize < sizeof(DWORD) || head->slotSize > kJobHeaderMaxSlotSize) return false;
  // Each slot brings slotSize bytes plus a 4-byte offset: 3 slots of 100 bytes make 3 * 104 = 312.
  // In 64 bits the product cannot wrap and slip under the limit.
  const ULONGLONG body = static_cast<ULONGLONG>(head->count) * (static_cast<ULONGLONG>(head->slotSize) + 4);
  // Bytes beyond the table are allowed; SetJobHeaders does not copy them.
  if (body > kJobHeaderMaxBytes || sizeof(JobHeaderTableHead) + body > inSize) return false;
  const BYTE* slots = in + sizeof(JobHeaderTableHead);
  // The offsets are not interleaved with the slots: the slots come first in one run, then one
  // DWORD per slot.
  const BYTE* offsets = slots + static_cast<size_t>(head->count) * head->slotSize;
  for (DWORD k = 0; k < head->count; ++k) {
    const DWORD length = esc_ReadU32(slots + static_cast<size_t>(k) * head->slotSize);
    // The length itself takes the first 4 bytes of a slot, so a slot of 100 bytes holds at most 96
    // header bytes.
    if (length > head->slotSize - sizeof(DWORD)) return false;
    const DWORD offset = esc_ReadU32(offsets + static_cast<size_t>(k) * sizeof(DWORD));
    // Offset 0 passes for every slot, even an empty one. With a length of 40, offsets up to 39
    // pass and 40 is refused.
    if (offset != 0 && offset >= length) return false;
  }
  return true;
}

LONG SetJobHeaders(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  if (esc_IsLocked(pdev)) return ESC_DONE;
  JobHeaderTableHead head{};
  if (!CheckHeaderTable(inSize, in, &head)) return ESC_REFUSED;
  // CheckHeaderTable has bounded this product, so it can be computed here without a further limit.
  const size_t body = static_cast<size_t>(head.count) * (static_cast<size_t>(head.slotSize) + 4);
  // One block holds the table structure, the slots and the offsets, so a single HeapFree releases
  // it all.
  auto* block = static_cast<BYTE*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, sizeof(JobHeaderTable) + body));
  if (block == nullptr) return ESC_REFUSED;
  BYTE* slots = block + sizeof(JobHeaderTable);
  std::memcpy(slots, in + sizeof(JobHeaderTableHead), body);
  // Both pointers lead into the same block, so it must not be moved or copied elsewhere without
  // setting them anew.
  const JobHeaderTable table{head.count, head.slotSize, slots,
                             reinterpret_cast<DWORD*>(slots + static_cast<size_t>(head.count) * head.slotSize)};
  std::memcpy(block, &table, sizeof table);
  // The old table goes after the new one is complete; a refused table or a failed allocation
  // leaves the old one in use.
  if (pdev->jobHeaderTable != nullptr) HeapFree(pdev->heap, 0, pdev->jobHeaderTable);
  pdev->jobHeaderTable = block;
  return ESC_DONE;
}

LONG GetAppEscState(RenderPdev* pdev, ULONG, const BYTE*, ULONG outSize, BYTE* out)
{
  if (!HasOutput(outSize, out, sizeof(AppEscapeState))) return ESC_REFUSED;
  const AppEscapeArea& area = pdev->appEscape;
  const AppEscapeState state{area.protocolOn, area.colourOn, area.colourValue, 0};
  std::memcpy(out, &state, sizeof state);
  return ESC_DONE;
}

LONG SetAppEscState(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  if (!HasInput(inSize, in, sizeof(AppEscapeState))) return ESC_REFUSED;
  AppEscapeState state{};
  std::memcpy(&state, in, sizeof state);
  // Checked before the first field is changed, so a refused state leaves the current one whole.
  if (state.overrideValue > JOB_COLOUR_COLOUR) return ESC_REFUSED;
  AppEscapeArea& area = pdev->appEscape;
  // Incoming switches are reduced to 0 or 1, whatever nonzero value was sent.
  area.protocolOn = state.protocolOn != 0 ? 1 : 0;
  // An administrator's colour mode cannot be overridden this way either.
  area.colourOn = state.overrideOn != 0 && pdev->colorModeEnforced == 0 ? 1 : 0;
  area.colourValue = state.overrideValue;
  return ESC_DONE;
}

LONG QueryJobState(RenderPdev* pdev, ULONG, const BYTE*, ULONG outSize, BYTE* out)
{
  if (!HasOutput(outSize, out, sizeof(DWORD))) return ESC_REFUSED;
  const bool ui = pdev->uiPresent != 0;
  const bool open = (pdev->job.state & JOB_OPEN) != 0;
  // The answer is 1 when exactly one of the two holds, that is an interface without an open job or
  // an open job without an interface. Both together give 0 with ESC_DONE; neither gives 0 with
  // ESC_REFUSED, so the return value tells those two apart.
  WriteU32(out, ui != open ? 1 : 0);
  return !ui && !open ? ESC_REFUSED : ESC_DONE;
}

LONG SetWarningAccepted(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  if (!HasInput(inSize, in, sizeof(DWORD))) return ESC_REFUSED;
  pdev->snapshot.escapeValue = esc_ReadU32(in);
  return ESC_DONE;
}

LONG SetJobIdentity(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  if (!HasInput(inSize, in, sizeof(JobIdentityBlock))) return ESC_REFUSED;
  JobIdentityBlock& identity = pdev->identity;
  std::memcpy(&identity, in, sizeof identity);
  // The block is copied raw and its texts may lack an end, so each of the four is cut at its last
  // character before others read it.
  Terminate(identity.computer, kIdentityNameChars);
  Terminate(identity.document, kIdentityNameChars);
  Terminate(identity.user, kIdentityUserChars);
  Terminate(identity.printer, kIdentityNameChars);
  return ESC_DONE;
}

LONG SetAppValue(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  if (!HasInput(inSize, in, sizeof pdev->snapshot.appValue)) return ESC_REFUSED;
  std::memcpy(pdev->snapshot.appValue, in, sizeof pdev->snapshot.appValue);
  return ESC_DONE;
}

// ---- Blobs -----------------------------------------------------------------------------------------------

// A blob setter: refused while locked; the bytes replace the slot's.
LONG SetBlob(RenderPdev* pdev, ULONG inSize, const BYTE* in, DWORD* length, BYTE** bytes)
{
  // Here the lock answers ESC_REFUSED, where the other lockable setters report ESC_DONE.
  if (esc_IsLocked(pdev)) return ESC_REFUSED;
  // A null input with size 0 is valid and stores an empty blob.
  if ((in == nullptr && inSize != 0) || inSize > kEscBlobMaxBytes) return ESC_REFUSED;
  return esc_StoreBlob(pdev, length, bytes, in, inSize);
}

LONG SetTmbInfo(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  return SetBlob(pdev, inSize, in, &pdev->tmbInfo.length, &pdev->tmbInfo.bytes);
}

LONG SetJobIdRecords(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  DWORD length = 0;  // the records travel without their length
  return SetBlob(pdev, inSize, in, &length, &pdev->jobIdRecords);
}

LONG SetAppBlob(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  return SetBlob(pdev, inSize, in, &pdev->applicationBlob.length, &pdev->applicationBlob.bytes);
}

LONG SetSpInfo(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  return SetBlob(pdev, inSize, in, &pdev->spInfo.length, &pdev->spInfo.bytes);
}

LONG SetFurtherBlob(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  return SetBlob(pdev, inSize, in, &pdev->furtherBlob.length, &pdev->furtherBlob.bytes);
}

// A blob reader: input 0 asks for the length (4-byte output), 1 for the bytes (output of exactly the length).
LONG ReadBlob(const PdevBlob& blob, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  if (!HasInput(inSize, in, sizeof(WORD)) || out == nullptr) return ESC_REFUSED;
  const WORD ask = esc_ReadU16(in);
  if (ask == kBlobAskLength) {
    if (outSize != sizeof(DWORD)) return ESC_REFUSED;
    // The length is 0 both for an empty blob and for a slot that holds nothing; the request for
    // the bytes tells them apart.
    WriteU32(out, blob.bytes != nullptr ? blob.length : 0);
    return ESC_DONE;
  }
  // A caller asks for the length first and then brings a buffer of that size. For a stored empty
  // blob a size of 0 succeeds, while a slot with nothing in it is refused.
  if (ask != kBlobAskData || blob.bytes == nullptr || outSize != blob.length) return ESC_REFUSED;
  std::memcpy(out, blob.bytes, blob.length);
  return ESC_DONE;
}

LONG GetAppBlob(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  return ReadBlob(pdev->applicationBlob, inSize, in, outSize, out);
}

LONG GetFurtherBlob(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  return ReadBlob(pdev->furtherBlob, inSize, in, outSize, out);
}

// ---- Words with an optional value in and the previous value out --------------------------------------------

// The value comes in when cjIn is 4 with a buffer; the word before the change goes out when cjOut is 4 with a
// buffer; either may be missing.
template <typename Set>
LONG ExchangeWord(ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out, DWORD previous, Set set)
{
  // Without a valid input the setter is not called, and the exchange is a plain query. If the
  // setter fails, the output is not written.
  if (HasInput(inSize, in, sizeof(DWORD)) && set(esc_ReadU32(in)) != 0) return ESC_REFUSED;
  // The previous value was worked out by the caller before the setter ran, so it is the old one
  // even after a successful change.
  if (HasOutput(outSize, out, sizeof(DWORD))) WriteU32(out, previous);
  return ESC_DONE;
}

LONG StoreRequest(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  // Values other than 1 are passed on as 0, so a 2 does not count as a request.
  return ExchangeWord(inSize, in, outSize, out, job_GetStoreRequest(pdev),
                      [pdev](DWORD v) { return job_SetStoreRequest(pdev, v == 1 ? 1 : 0); });
}

LONG ExtraSheet(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  return ExchangeWord(inSize, in, outSize, out, pdev->job.holdPageCount,
                      [pdev](DWORD v) { return job_SetPageCountHold(pdev, v); });
}

// ---- Country class ---------------------------------------------------------------------------------------

LONG SetCountryClass(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  if (in == nullptr || inSize < 1) return ESC_REFUSED;
  const int countryClass = in[0];
  const int flag = pdev->model != nullptr && mdb_ModelHasCapability(pdev->model, kCapRegionFromCountry) ? 1 : 0;
  // Has to be read before the new class is set, since the comparison below needs the region that
  // was in force until now.
  const WORD region = sys_GetPaperRegion(flag);
  (void)sys_SetCountryClass(countryClass);
  const bool known = countryClass == PAPER_REGION_LETTER || countryClass == PAPER_REGION_METRIC;
  if (!known || pdev->physicalPaper.substituted == 0 || countryClass == region) return ESC_DONE;
  // The model's default paper stood in for the requested one; with the other region it may be another paper.
  ModelRecord* record = nullptr;
  if (pdev_FindDefaultPaper(pdev, &record) != MDB_OK || record == nullptr) return ESC_REFUSED;
  pdev_PaperFromRecord(pdev, &pdev->physicalPaper, record);
  pdev->physicalPaper.substituted = 1;
  return ESC_DONE;
}

// ---- Overlay and annotation adapters ---------------------------------------------------------------------

LONG OverlayQuery(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  // The adapters from here on give the overlay and annotation functions the signature the table
  // needs and leave out the buffers their targets do not take.
  return esc_OverlayQuery(pdev, inSize, in, outSize, out);
}
LONG StampBracket(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  return esc_StampBracket(pdev, inSize, in, outSize, out);
}
LONG OverlayOrigin(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  return esc_OverlayOrigin(pdev, inSize, in);
}
LONG GetAnnotation(RenderPdev* pdev, ULONG, const BYTE*, ULONG outSize, BYTE* out)
{
  return esc_GetAnnotation(pdev, outSize, out);
}
LONG SetAnnotation(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG, BYTE*)
{
  return esc_SetAnnotation(pdev, inSize, in);
}
LONG AnnotationBracket(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  return esc_AnnotationBracket(pdev, inSize, in, outSize, out);
}

// Rows must stand in ascending order of their codes, so a new one goes to its sorted place and not
// to the end; the build stops otherwise.
constexpr PrivateRow kPrivateCodes[] = {
    {DRVESC_OVERLAY_QUERY, OverlayQuery},
    {DRVESC_GET_SETTINGS, GetSettings},
    {DRVESC_STAMP_BRACKET, StampBracket},
    {DRVESC_OVERLAY_TEXT_POS, OverlayOrigin},
    {DRVESC_SET_SETTINGS, SetSettings},
    {DRVESC_GET_ANNOTATION, GetAnnotation},
    {DRVESC_SET_ANNOTATION, SetAnnotation},
    {DRVESC_ANNOTATION_BRACKET, AnnotationBracket},
    {DRVESC_QUERY_FAX_MODEL, QueryFaxModel},
    {DRVESC_QUERY_SIDES, QuerySides},
    {DRVESC_SET_PRINTER_DATA, SetPrinterData},
    {DRVESC_GET_PRINTER_DATA, GetPrinterData},
    {DRVESC_QUERY_PAGE_NUMBER, QueryPageNumber},
    {DRVESC_SET_PAGE_MARGINS, SetPageMargins},
    {DRVESC_UI_PRESENT, UiPresent},
    {DRVESC_SETTINGS_LOCK, SettingsLock},
    {DRVESC_SET_DOCUMENT_NAME, SetDocumentName},
    {DRVESC_SET_FAX_LIST, SetFaxList},
    {DRVESC_SET_JOB_HEADERS, SetJobHeaders},
    {DRVESC_GET_APP_ESC_STATE, GetAppEscState},
    {DRVESC_SET_APP_ESC_STATE, SetAppEscState},
    {DRVESC_QUERY_JOB_STATE, QueryJobState},
    {DRVESC_SET_WARNING_ACCEPTED, SetWarningAccepted},
    {DRVESC_SET_JOB_IDENTITY, SetJobIdentity},
    {DRVESC_SET_TMBINFO, SetTmbInfo},
    {DRVESC_GET_APP_BLOB, GetAppBlob},
    {DRVESC_SET_JOB_ID_RECORDS, SetJobIdRecords},
    {DRVESC_SET_APP_VALUE, SetAppValue},
    {DRVESC_SET_APP_BLOB, SetAppBlob},
    {DRVESC_SET_SPINFO, SetSpInfo},
    {DRVESC_STORE_REQUEST, StoreRequest},
    {DRVESC_SET_FURTHER_BLOB, SetFurtherBlob},
    {DRVESC_GET_FURTHER_BLOB, GetFurtherBlob},
    {DRVESC_GET_JOB_ID, QueryJobId},
    {DRVESC_EXTRA_SHEET, ExtraSheet},
    {DRVESC_SET_COUNTRY_CLASS, SetCountryClass},
};

constexpr bool SortedUnique()
{
  for (size_t i = 1; i < std::size(kPrivateCodes); ++i) {
    // Comparing with >= rejects duplicates as well as a wrong order; of two rows with one code,
    // the search would reach just the first.
    if (kPrivateCodes[i - 1].code >= kPrivateCodes[i].code) return false;
  }
  return true;
}
static_assert(SortedUnique(), "the private codes are looked up by binary search");

const PrivateRow* FindPrivate(ULONG code)
{
  const PrivateRow* end = std::end(kPrivateCodes);
  const PrivateRow* row = std::lower_bound(std::begin(kPrivateCodes), end, code,
                                           [](const PrivateRow& r, ULONG c) { return r.code < c; });
  // The search gives the first row not below the code, which for an unlisted code is its next
  // higher neighbour or the end. Both tests are needed, with the end tested before the row is
  // read.
  return row != end && row->code == code ? row : nullptr;
}

// A signed escape answer in DrvEscape's unsigned result.
ULONG Result(LONG value) { return static_cast<ULONG>(value); }

}  // namespace

// Looks at the refusing bit alone, so a word that merely records an ended batch does not lock. The
// PDEV must not be null.
int esc_IsLocked(const RenderPdev* pdev) { return (pdev->snapshot.escapeLock & SNAP_LOCK_REFUSING) != 0 ? 1 : 0; }

int esc_IsPrivateCode(ULONG code) { return FindPrivate(code) != nullptr ? 1 : 0; }

LONG esc_PrivateEscape(RenderPdev* pdev, ULONG code, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  const PrivateRow* row = FindPrivate(code);
  // The lock is not tested here, and neither are the buffers or the PDEV: esc_Escape checks the
  // PDEV beforehand, and the body does the rest.
  return row != nullptr ? row->fn(pdev, inSize, in, outSize, out) : ESC_UNKNOWN;
}

LONG esc_StoreBlob(RenderPdev* pdev, DWORD* slotLength, BYTE** slotBytes, const BYTE* bytes, DWORD length)
{
  // The old bytes are freed before the new ones are copied, so the input must not point into the
  // slot. If the allocation then fails, the slot is left empty, not with its former content.
  if (*slotBytes != nullptr) HeapFree(pdev->heap, 0, *slotBytes);
  *slotBytes = nullptr;
  *slotLength = 0;
  // An empty blob still gets one byte, so its pointer is not null. ReadBlob and AppData rely on
  // that to tell an empty blob from none.
  auto* copy = static_cast<BYTE*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, length != 0 ? length : 1));
  if (copy == nullptr) return ESC_REFUSED;
  if (length != 0) std::memcpy(copy, bytes, length);
  *slotBytes = copy;
  *slotLength = length;
  return ESC_DONE;
}

ULONG esc_Escape(SURFOBJ* surface, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out)
{
  if (surface == nullptr) return Result(ESC_REFUSED);
  auto* pdev = reinterpret_cast<RenderPdev*>(surface->dhpdev);
  const auto* input = static_cast<const BYTE*>(in);
  auto* output = static_cast<BYTE*>(out);
  // Support queries are answered ahead of the validity check below, so they work on a surface
  // without a valid PDEV.
  if (escape == ESC_QUERYESCSUPPORT) {
    if (input == nullptr || inSize < sizeof(WORD)) return Result(ESC_REFUSED);
    // The queried code is read as a 16-bit word, even if the caller's buffer is larger.
    const ULONG queried = esc_ReadU16(input);
    // A private code counts as supported whatever the state of the job or the lock; its body may
    // still refuse the call.
    if (esc_IsPrivateCode(queried)) return Result(ESC_DONE);
    // The application answers that depend on the job read the PDEV, and only a valid one.
    return Result(esc_AppQuery(pdev_IsValid(pdev) != 0 ? pdev : nullptr, queried));
  }
  if (pdev_IsValid(pdev) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return Result(ESC_UNKNOWN);
  }
  // Private codes are tried first, so a code in both sets would go to its private body.
  if (esc_IsPrivateCode(escape)) return Result(esc_PrivateEscape(pdev, escape, inSize, input, outSize, output));
  return Result(esc_AppEscape(pdev, escape, inSize, input, outSize, output));
}
