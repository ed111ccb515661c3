// The overlay escapes: whether stamps and annotations are due and where (0x5001), the stamp and annotation
// brackets around the user interface's own drawing (0x5003, 0x5008), the overlay origin (0x5004) and the
// annotation texts out and in (0x5006, 0x5007).
#include <algorithm>
#include <cstring>

#include "render/draw/cmd_context.h"
#include "render/draw/img_queue.h"
#include "render/draw/path_clip.h"
#include "render/pipeline/esc_escape.h"
#include "render/pipeline/esc_seams.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_impose.h"
#include "render/pipeline/job_pages.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/lay_booklet.h"
#include "render/pipeline/lay_transform.h"
#include "render/pipeline/pdev_paper.h"
#include "render/pipeline/render_pdev.h"
#include "settings/system_utils.h"
#include "win/windows.h"

namespace {

constexpr LONG kSideNeeded = JOB_OPEN | JOB_PAGES_STARTED | JOB_SIDE_IN_PROGRESS;
constexpr LONG kMicronsPerTenthMm = 100;
constexpr DWORD kBracketBegin = 1;

// The identity text of item 2 may come from the account settings instead of the payload.
constexpr DWORD kCapAccountIdentity = 0x2000000;
constexpr WORD kIdAccountMode = 5163;
constexpr WORD kIdPopupAdmin = 5164;
constexpr WORD kIdPopupUser = 5165;
constexpr WORD kIdUserIdSource = 5127;
constexpr WORD kIdUserId = 5121;
constexpr WORD kIdAccountIdSource = 5178;
constexpr WORD kIdAccountId = 5150;
constexpr WORD kIdPopupId = 5174;
constexpr LONG kStoredIdentity = 7;
// A stored identity text replaces at most this many characters of item 2 (its block keeps the terminator).
constexpr DWORD kIdentityTextMax = kAnnotationIdentityChars - 1;

bool SideInProgress(const RenderPdev* pdev) { return (pdev->job.state & kSideNeeded) == kSideNeeded; }

bool ReadValue(ULONG inSize, const BYTE* in, DWORD* value)
{
  if (in == nullptr || inSize != sizeof(DWORD)) return false;
  std::memcpy(value, in, sizeof *value);
  return true;
}

void WriteValue(ULONG outSize, BYTE* out, DWORD value)
{
  if (out != nullptr && outSize == sizeof(DWORD)) std::memcpy(out, &value, sizeof value);
}

// ---- Overlay query -----------------------------------------------------------------------------------------

struct Insets {
  LONG left, top, right, bottom;  // tenths of a millimetre
};

// The overlay margins inside the logical page, from the layout's printable-area record.
Insets OverlayInsets(const RenderPdev* pdev)
{
  LayLayoutState layout{};
  if (esc_ReadLayoutState(pdev, &layout) == 0) return {};
  const LayPrintableArea& p = layout.printable;
  if (layout.landscape != 0) {
    return {p.marginBottom - p.topOffset, p.marginLeft - p.leftOffset, p.marginTop - p.topOffset,
            p.marginRight - p.leftOffset};
  }
  return {p.marginLeft - p.leftOffset, p.marginTop - p.topOffset, p.marginRight - p.leftOffset,
          p.marginBottom - p.topOffset};
}

FLOAT Pixels(LONG pageUnits, LONG resolution)
{
  return static_cast<FLOAT>(pdev_PageUnitsToPixels(pageUnits, resolution));
}

LONG InsetUnits(LONG tenths) { return pdev_MicronsToPageUnits(tenths * kMicronsPerTenthMm); }

// A booklet N-up side's annotations and tiled stamp are drawn over its whole half of the sheet, in page units
// that the booklet scale d takes onto the half (their brackets place them so): the area is the half as its
// pages read it, its width along the sheet's length and its height across the sheet, over d. No creep is taken
// off here: the half is reduced for the creep with everything drawn on it when it is placed on the sheet.
void ScaleForBookletHalf(RenderPdev* pdev, OverlayQuery* q)
{
  LayLayoutState layout{};
  FLOAT d = 0;
  const bool overSide = pdev->job.annotationBracket != 0 || pdev->snapshot.stampOnTop != 0;
  if (!overSide || esc_ReadLayoutState(pdev, &layout) == 0 || layout.bookletNup == 0 ||
      esc_BookletScale(pdev, &d) == 0 || !(d > 0)) {
    return;
  }
  const LayPrintableArea half = lay_BookletHalfSheet(&layout);
  FLOAT* p = q->physical;
  p[2] = p[0] + lay_TenthMmToDevice(half.paperWidth, layout.resolutionX) / d;
  p[3] = p[1] + lay_TenthMmToDevice(half.paperLength, layout.resolutionY) / d;
}

void FillPositions(RenderPdev* pdev, bool inset, OverlayQuery* q)
{
  const LONG r = job_ResolutionX(pdev);
  const Insets in = inset ? OverlayInsets(pdev) : Insets{};
  const PaperGeometry& logical = pdev->logicalPaper;
  q->logical[0] = Pixels(logical.left + InsetUnits(in.left), r);
  q->logical[1] = Pixels(logical.top + InsetUnits(in.top), r);
  q->logical[2] = Pixels(logical.right - InsetUnits(in.right), r);
  q->logical[3] = Pixels(logical.bottom - InsetUnits(in.bottom), r);
  const PaperGeometry& physical = pdev->physicalPaper;
  q->physical[0] = Pixels(physical.left, r);
  q->physical[1] = Pixels(physical.top, r);
  q->physical[2] = Pixels(physical.right, r);
  q->physical[3] = Pixels(physical.bottom, r);
  ScaleForBookletHalf(pdev, q);
  if (pdev->job.paperRotated != 0) {
    std::swap(q->physical[0], q->physical[1]);
    std::swap(q->physical[2], q->physical[3]);
  }
}

// ---- Annotation record -------------------------------------------------------------------------------------

// One text block of the record with its capacity in characters.
struct TextSlot {
  WCHAR* AnnotationRecord::*block;
  DWORD chars;
};
constexpr TextSlot kUserSlot{&AnnotationRecord::user, kAnnotationUserChars};
constexpr TextSlot kIdentitySlot{&AnnotationRecord::identity, kAnnotationIdentityChars};
constexpr TextSlot kDocumentSlot{&AnnotationRecord::document, kAnnotationDocumentChars};
constexpr TextSlot kDateSlot{&AnnotationRecord::date, kAnnotationDateChars};
constexpr TextSlot kTimeSlot{&AnnotationRecord::time, kAnnotationTimeChars};

// Copies `chars` characters into the slot's block (made on first use), always terminated. false without memory.
bool StoreText(AnnotationRecord* record, const TextSlot& slot, const WCHAR* text, DWORD chars)
{
  WCHAR*& block = record->*slot.block;
  if (block == nullptr) {
    block = static_cast<WCHAR*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, slot.chars * sizeof(WCHAR)));
    if (block == nullptr) return false;
  }
  std::memset(block, 0, slot.chars * sizeof(WCHAR));
  std::memcpy(block, text, std::min(chars, slot.chars) * sizeof(WCHAR));
  block[slot.chars - 1] = 0;
  return true;
}

// The item's text out of the record: the block, or an empty text for a block never delivered.
void LoadText(const AnnotationRecord* record, const TextSlot& slot, WCHAR* out)
{
  const WCHAR* block = record->*slot.block;
  std::memset(out, 0, slot.chars * sizeof(WCHAR));
  if (block != nullptr) std::memcpy(out, block, slot.chars * sizeof(WCHAR));
}

// The setting whose text stands for item 2, or 0 when the payload's text stays.
WORD IdentitySource(RenderPdev* pdev)
{
  const LONG mode = job_Setting(pdev, kIdAccountMode);
  const bool capability = pdev->model != nullptr && mdb_ModelHasCapability(pdev->model, kCapAccountIdentity) != 0;
  if (!capability) {
    if (mode == 0) return job_Setting(pdev, kIdUserIdSource) == kStoredIdentity ? kIdUserId : 0;
    if (mode == 1) return job_Setting(pdev, kIdAccountIdSource) == kStoredIdentity ? kIdAccountId : 0;
    return 0;
  }
  if (mode != 0) {
    if (job_Setting(pdev, kIdPopupUser) == 1) return kIdPopupId;
    return job_Setting(pdev, kIdAccountIdSource) == kStoredIdentity ? kIdAccountId : 0;
  }
  if (job_Setting(pdev, kIdPopupAdmin) == 1) return kIdPopupId;
  return job_Setting(pdev, kIdUserIdSource) == kStoredIdentity ? kIdUserId : 0;
}

// The stored identity text the settings choose for item 2, at most kIdentityTextMax characters; false when
// they choose none or it is empty.
bool StoredIdentity(RenderPdev* pdev, WCHAR (&text)[kAnnotationIdentityChars])
{
  const WORD id = IdentitySource(pdev);
  if (id == 0) return false;
  RsetPdevSettings settings = pdev_Settings(pdev);
  const WCHAR* stored = rset_GetStringSetting(&settings, id);
  if (stored == nullptr || stored[0] == 0) return false;
  std::memset(text, 0, sizeof text);
  for (DWORD i = 0; i < kIdentityTextMax && stored[i] != 0; ++i) text[i] = stored[i];
  return true;
}

bool Present(const WCHAR* text) { return text[0] != 0; }

// A stamp over a page that is kept for a booklet side or a poster stays on the page, clipped to it from the stamp
// bracket on: the page is replayed onto its half of the sheet or enlarged over the poster's tiles, and tiles
// beyond the page would land on the other half or in the tiles' margins. The annotation-in-booklet flag asks for
// this only with annotations on and the model's capability; a booklet page needs it always (a booklet with N-up
// clips each page to its cell instead).
bool StampKeepsPageClip(const PrintSettingsSnapshot& snap)
{
  return snap.stampOnTop != 0 &&
         (snap.annotationInBooklet != 0 || (snap.booklet != 0 && snap.nup == 1) || snap.poster != 0);
}

// A tiled stamp over a sheet of its own or of N-up cells covers the sheet's printable area and nothing beyond it:
// the clip is set on the sheet as the tiles are placed (from its printable corner) and stays while they are
// drawn. A booklet's are placed on their half (a booklet with N-up clips to the half at the overlay origin).
bool StampClipsToSheet(const PrintSettingsSnapshot& snap)
{
  return snap.stampOnTop != 0 && snap.booklet == 0 && !StampKeepsPageClip(snap);
}

// Keeps the page's transform before an overlay moves it, once per bracket.
void RememberPageTransform(RenderPdev* pdev)
{
  if (pdev->overlayMoved != 0) return;
  std::memcpy(pdev->overlayPageTransform, pdev->pageTransform, sizeof pdev->overlayPageTransform);
  pdev->overlayMoved = 1;
}

// An overlay origin moves the page transform for the overlay's own drawing only: when a bracket closes, what is
// drawn next (an annotation after a tiled stamp, the rest of the page) is placed by the page's transform again.
int RestorePageTransform(RenderPdev* pdev)
{
  if (pdev->overlayMoved == 0) return 0;
  pdev->overlayMoved = 0;
  const FLOAT* m = pdev->overlayPageTransform;
  if (m[0] == 0 && m[1] == 0 && m[2] == 0 && m[3] == 0) return 0;
  return job_SetPageTransform(pdev, m);
}

// A page the application ended without drawing on it prints all the same (unless empty pages are dropped): its
// end opens it, as the first drawing would. Opened at its overlay query instead, it is a page drawn like any
// other, and takes its stamp. The extra sheet of the document's end (its page count held) opens none.
int OpenEmptyPage(RenderPdev* pdev)
{
  const JobState& job = pdev->job;
  if ((job.state & (JOB_OPEN | JOB_LOGICAL_PAGE_OPEN | JOB_ABORTED)) != JOB_OPEN || job.holdPageCount != 0 ||
      pdev->commands == nullptr) {
    return 0;
  }
  const JobPlan plan = job_ReadPlan(pdev);
  if (plan.skipEmptyPages || plan.faxNoPages) return 0;
  return job_EnsurePageForDrawing(pdev);
}

}  // namespace

LONG esc_OverlayQuery(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  if (out == nullptr || outSize != sizeof(OverlayQuery)) return ESC_REFUSED;
  OverlayQuery q{};
  DWORD from = 0;
  const bool endOfDocument = ReadValue(inSize, in, &from) && from != 0;
  if (!endOfDocument && OpenEmptyPage(pdev) != 0) return ESC_REFUSED;
  const JobState& job = pdev->job;
  if (!SideInProgress(pdev)) {
    std::memcpy(out, &q, sizeof q);
    return ESC_DONE;
  }
  const PrintSettingsSnapshot& snap = pdev->snapshot;
  const DWORD n = snap.nup;
  if (n == 0) return ESC_REFUSED;
  const DWORD k = job.printedPages;
  const DWORD s = job.sides;
  const bool pageOpen = (job.state & JOB_LOGICAL_PAGE_OPEN) != 0;
  const bool dueWhenComplete = snap.pageCopy == 0 || pageOpen;
  bool due = false;
  DWORD side = s + 1;
  bool below = false;
  if (!endOfDocument) {
    due = (k + 1) % n == 0 && dueWhenComplete;
    below = snap.stampBelow != 0 && pageOpen && (snap.stampFirstPageOnly == 0 || k + 1 == 1);
    q.stampOnTop = due ? 1 : 0;
  } else {
    if (k % n == 0) {
      due = dueWhenComplete;
      side = s;
    }
    q.stampOnTop = due ? 0 : 1;
  }
  q.stampBelow = below ? 1 : 0;
  if ((job.state & JOB_PAGE_DRAWN) == 0) q.stampOnTop = 0;
  if (q.stampOnTop == 1) {
    q.annotation = snap.annotation != 0 ? 1 : 0;
    if (snap.stampOnTop == 0 || (snap.stampFirstPageOnly != 0 && side != 1)) q.stampOnTop = 0;
  }
  FillPositions(pdev, q.stampBelow != 0 || snap.annotationInBooklet != 0, &q);
  std::memcpy(out, &q, sizeof q);
  return ESC_DONE;
}

LONG esc_StampBracket(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  DWORD value = 0;
  if (ReadValue(inSize, in, &value)) {
    if (!SideInProgress(pdev)) return ESC_REFUSED;
    if (value != kBracketBegin) {
      (void)job_SetOverlayState(pdev, JOB_OVERLAY_STAMP, 0);
      (void)job_SetOverlayState(pdev, JOB_OVERLAY_ANNOTATION, 0);
      if (RestorePageTransform(pdev) != 0) return ESC_REFUSED;
    } else {
      const PrintSettingsSnapshot& snap = pdev->snapshot;
      // Refused before anything changes: the transform, the clip and the brackets stay as they were, so the
      // page's own drawing after a refused bracket is not taken for overlay drawing.
      if (snap.stampOnTop == 0 && snap.stampBelow == 0 && snap.annotation == 0) return ESC_REFUSED;
      // A stamp placed on each page is cut at the page, so that it prints neither over the page's neighbours on
      // the sheet nor into the paper's margins.
      const bool wholeSheet = StampKeepsPageClip(snap) || snap.stampBelow != 0;
      if (wholeSheet) {
        LayLayoutState layout{};
        if (esc_ReadLayoutState(pdev, &layout) == 0) return ESC_REFUSED;
        FLOAT saved[6] = {};
        std::memcpy(saved, pdev->pageTransform, sizeof saved);
        if (pdl_ResetClip(pdev->commands) != 0) return ESC_REFUSED;
        path_ResetClipState(pdev);
        if (job_ClipToPage(pdev) != 0) return ESC_REFUSED;
        std::memcpy(pdev->stampTransform, saved, sizeof saved);
      } else if (StampClipsToSheet(snap)) {
        RememberPageTransform(pdev);
        if (esc_PlaceOverlayOrigin(pdev, 0, 0) != 0 || pdl_ResetClip(pdev->commands) != 0) return ESC_REFUSED;
        path_ResetClipState(pdev);
        if (job_ClipToSheet(pdev) != 0) return ESC_REFUSED;
      }
      (void)job_SetOverlayState(pdev, JOB_OVERLAY_STAMP, 1);
      (void)job_SetOverlayState(pdev, JOB_OVERLAY_ANNOTATION, 0);
    }
  }
  WriteValue(outSize, out, static_cast<DWORD>(job_IsOverlayDrawing(pdev)));
  return ESC_DONE;
}

LONG esc_AnnotationBracket(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out)
{
  DWORD value = 0;
  if (ReadValue(inSize, in, &value)) {
    if (!SideInProgress(pdev)) return ESC_REFUSED;
    if (value == kBracketBegin) {
      if (pdev->snapshot.annotationInBooklet != 0 && pdev->snapshot.stampOnTop != 0) {
        FLOAT saved[6] = {};
        std::memcpy(saved, pdev->stampTransform, sizeof saved);
        if (job_SetPageTransform(pdev, saved) != 0) return ESC_REFUSED;
      }
      // A side's annotations belong to the side, not to the cell of its last page: a booklet N-up side's go over
      // its half, an N-up sheet's over the sheet as a page of its own.
      LayLayoutState layout{};
      if (esc_ReadLayoutState(pdev, &layout) != 0 && layout.bookletNup != 0) {
        RememberPageTransform(pdev);
        if (esc_PlaceAnnotationOnHalf(pdev) != 0) return ESC_REFUSED;
      } else if (layout.resolutionX != 0 && pdev->snapshot.nup > 1 && pdev->snapshot.booklet == 0) {
        RememberPageTransform(pdev);
        if (esc_PlaceOverlayOrigin(pdev, 0, 0) != 0) return ESC_REFUSED;
      }
      (void)job_SetOverlayState(pdev, JOB_OVERLAY_ANNOTATION, 1);
      (void)job_SetOverlayState(pdev, JOB_OVERLAY_STAMP, 0);
    } else {
      (void)job_SetOverlayState(pdev, JOB_OVERLAY_STAMP, 0);
      (void)job_SetOverlayState(pdev, JOB_OVERLAY_ANNOTATION, 0);
      if (RestorePageTransform(pdev) != 0) return ESC_REFUSED;
    }
  }
  WriteValue(outSize, out, static_cast<DWORD>(pdev->job.annotationBracket));
  return ESC_DONE;
}

LONG esc_OverlayOrigin(RenderPdev* pdev, ULONG inSize, const BYTE* in)
{
  LONG origin[2] = {};
  if (in == nullptr || inSize != sizeof origin) return ESC_DONE;
  std::memcpy(origin, in, sizeof origin);
  if ((pdev->job.state & JOB_OPEN) == 0 || pdev->commands == nullptr) return ESC_REFUSED;
  int result = 0;
  if ((pdev->job.state & JOB_LOGICAL_PAGE_OPEN) == 0 && job_OpenPage(pdev) != 0) return ESC_REFUSED;
  if (img_FlushImageQueue(pdev, 1) != 0) return ESC_REFUSED;
  const PrintSettingsSnapshot& snap = pdev->snapshot;
  LayLayoutState layout{};
  const bool bookletNup = esc_ReadLayoutState(pdev, &layout) != 0 && layout.bookletNup != 0;
  const bool cell = bookletNup && snap.stampOnTop != 0 && pdev->job.stampBracket != 0;
  RememberPageTransform(pdev);
  if (cell) {
    pdev->job.stampPlacement = 1;
    result |= esc_PlaceStampCell(pdev);
  }
  result |= esc_PlaceOverlayOrigin(pdev, origin[0], origin[1]);
  pdev->job.stampPlacement = 0;
  // The clip the stamp bracket set (the page, the sheet's printable area) and the half's clip set with the cell
  // stay for the stamp's drawing.
  if (!cell && pdev->job.stampBracket == 0 && !StampKeepsPageClip(snap)) {
    result |= pdl_ResetClip(pdev->commands);
    path_ResetClipState(pdev);
  }
  return result == 0 ? ESC_DONE : ESC_REFUSED;
}

LONG esc_GetAnnotation(RenderPdev* pdev, ULONG outSize, BYTE* out)
{
  if (out == nullptr || outSize != sizeof(AnnotationInfo)) return ESC_REFUSED;
  AnnotationInfo info{};
  const AnnotationRecord* record = pdev->annotations;
  if (record == nullptr) {
    info.pageNumber = static_cast<WORD>(pdev->job.sides);
    std::memcpy(out, &info, sizeof info);
    return ESC_REFUSED;
  }
  const PrintSettingsSnapshot& snap = pdev->snapshot;
  info.flag = snap.annotation;
  std::memcpy(info.items, snap.annotationItems, sizeof info.items);
  if (info.items[0] != -1) LoadText(record, kUserSlot, info.user);
  if (info.items[1] != -1) LoadText(record, kIdentitySlot, info.identity);
  if (info.items[2] != -1) {
    std::memcpy(info.document, snap.documentName, (kAnnotationDocumentChars - 1) * sizeof(WCHAR));
  }
  if (info.items[4] != -1) LoadText(record, kDateSlot, info.date);
  if (info.items[5] != -1) LoadText(record, kTimeSlot, info.time);
  info.pageNumber = static_cast<WORD>(pdev->job.physicalPage);
  std::memcpy(out, &info, sizeof info);
  return ESC_DONE;
}

LONG esc_SetAnnotation(RenderPdev* pdev, ULONG inSize, const BYTE* in)
{
  if (esc_IsLocked(pdev)) return ESC_DONE;
  if (in == nullptr || inSize != sizeof(AnnotationInfo)) return ESC_REFUSED;
  AnnotationInfo info{};
  std::memcpy(&info, in, sizeof info);
  if (pdev->annotations == nullptr) {
    pdev->annotations = static_cast<AnnotationRecord*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(AnnotationRecord)));
    if (pdev->annotations == nullptr) return ESC_REFUSED;
  }
  AnnotationRecord* record = pdev->annotations;
  WCHAR stored[kAnnotationIdentityChars] = {};
  if (StoredIdentity(pdev, stored)) std::memcpy(info.identity, stored, sizeof stored);
  bool ok = true;
  if (Present(info.user)) ok &= StoreText(record, kUserSlot, info.user, kAnnotationUserChars);
  if (Present(info.identity)) ok &= StoreText(record, kIdentitySlot, info.identity, kAnnotationIdentityChars);
  if (Present(info.document)) ok &= StoreText(record, kDocumentSlot, info.document, kAnnotationDocumentChars);
  if (Present(info.date)) ok &= StoreText(record, kDateSlot, info.date, kAnnotationDateChars);
  if (Present(info.time)) ok &= StoreText(record, kTimeSlot, info.time, kAnnotationTimeChars);
  return ok ? ESC_DONE : ESC_REFUSED;
}

void esc_FreeDocumentBlocks(RenderPdev* pdev)
{
  if (pdev == nullptr) return;
  if (AnnotationRecord* record = pdev->annotations; record != nullptr) {
    for (WCHAR* block : {record->user, record->identity, record->document, record->date, record->time}) {
      if (block != nullptr) GlobalFree(block);
    }
    GlobalFree(record);
    pdev->annotations = nullptr;
  }
  if (pdev->jobHeaderTable != nullptr && pdev->heap != nullptr) HeapFree(pdev->heap, 0, pdev->jobHeaderTable);
  pdev->jobHeaderTable = nullptr;
}
