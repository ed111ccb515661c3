// Page groups of the job: the store on the job's output, group begin and end, the group records, the records
// kept in place of commands, and the replay of a group with its colour, tray and placement.
#include "render/pipeline/job_store.h"

#include <cstring>

#include "render/draw/cmd_context.h"
#include "render/pipeline/img_plugin.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_header.h"
#include "render/pipeline/job_pages.h"
#include "render/pipeline/out_page_store.h"
#include "render/pipeline/render_pdev.h"

namespace {

// Raw spans are replayed in pieces of this size: a page's operators take a few reads of the work file, not
// one per kilobyte; small enough for the stack of any thread that prints.
constexpr DWORD kReplayPiece = 32 * 1024;
constexpr LONG kKeepBits = JOB_GROUP_OPEN | JOB_KEEP_KINDS;
constexpr LONG kFlagBits = JOB_TRANSFORM_FLAG_A | JOB_TRANSFORM_FLAG_B | JOB_TRANSFORM_FLAG_C;
constexpr LONG kPluginKinds = 0x36;

// Colour bytes of Ec.
constexpr BYTE kColourMono = 1;
constexpr BYTE kColourColour = 2;
constexpr BYTE kColourJobClass = 3;

bool PagesStarted(const RenderPdev* pdev)
{
  const LONG both = JOB_OPEN | JOB_PAGES_STARTED;
  return (pdev->job.state & both) == both;
}

bool GroupOpen(const RenderPdev* pdev) { return (pdev->job.pageStore & JOB_GROUP_OPEN) != 0; }

bool PluginMode(const RenderPdev* pdev) { return pdev->snapshot.setting1343 != 0; }

int GetGroup(RenderPdev* pdev, DWORD number, PageGroupRecord* record)
{
  return out_GetGroupRecord(pdev->output, number, sizeof *record, record);
}

int PutGroup(RenderPdev* pdev, DWORD number, const PageGroupRecord* record)
{
  return out_PutGroupRecord(pdev->output, number, sizeof *record, record);
}

// Kind 0: the recorded page begin, with the replay's colour byte and, when given, another tray.
int ReplayBeginPage(RenderPdev* pdev, DWORD filter, BYTE colour, LONG trayOverride, const PageBeginRecord& r)
{
  if ((filter & JOB_REPLAY_BEGIN_PAGE) == 0) return 0;
  LayoutState& layout = pdev->layout;
  JobState& job = pdev->job;
  layout.placement.paper = r.paper;
  job.pageKind = r.pageKind;
  job.orientationCode = r.orientation;
  job.currentTray = static_cast<SHORT>(r.trayValue);
  job.duplexValue = r.duplex;
  // Per-page duplex switching while pages were stored happens here: a change of paper or duplex value
  // against the last replayed page gets FC (after a first page) and a changed value FH.
  if (pdev->snapshot.perPageDuplex && job_IsPdlVersionAtLeast(pdev, kPdlGateDuplexSwitch)) {
    const bool paperChanged = layout.replayPaper != 0 && layout.replayPaper != r.paper.paperValue;
    const bool duplexChanged = r.duplex != layout.replayDuplex;
    if ((paperChanged || duplexChanged) && layout.replayPaper != 0 && job_InsertSheetBreak(pdev) != 0) return -1;
    if (duplexChanged && job_EmitDuplexMode(pdev, r.duplex) != 0) return -1;
    layout.replayDuplex = r.duplex;
  }
  layout.replayPaper = r.paper.paperValue != 0 ? r.paper.paperValue : 1;
  BYTE trayByte = r.trayByte;
  if (trayOverride != JOB_NO_TRAY_OVERRIDE) {
    if (job_GetTrayByte(pdev, static_cast<WORD>(trayOverride), &trayByte) != 0) return -1;
    job.currentTray = static_cast<SHORT>(trayOverride);
  }
  pdev->customPaper = r.paperCode == kPaperCodeCustom ? 1 : 0;
  // In plug-in mode an application page goes to the plug-in's file, its page begin included.
  if (PluginMode(pdev) && r.pageKind == JOB_PAGE_APPLICATION && img_DivertPageToPlugin(pdev) != 0) return -1;
  return job_WriteBeginPage(pdev, colour, trayByte, r.paperCode, r.width, r.length,
                            static_cast<DWORD>(r.orientation));
}

// Kind 3: the recorded transform combined with the placement.
int job_ReplayTransform(RenderPdev* pdev, DWORD filter, const LayMatrix* placement, const TransformRecord& r)
{
  if ((filter & JOB_REPLAY_TRANSFORM) == 0) return 0;
  LayMatrix m = r.matrix;
  // A transform recorded with flag A alone is placed on the sheet already (poster marks): it goes as it is.
  const bool placed = r.flagA != 0 && r.flagB == 0;
  if (placement != nullptr && !placed) lay_ReplayTransform(&r.matrix, placement, &m);
  // The plug-in reads its page in its own device space.
  if (PluginMode(pdev)) {
    const LayLayoutState& l = pdev->layout.placement;
    lay_ToPluginSpace(&m, l.resolutionX, l.resolutionY, l.paper.paperLength);
  }
  const FLOAT values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  return pdl_SetTransform(pdev->commands, values);
}

// The loop of a group's replay: raw spans copied in pieces, records turned back into operators by the filter.
int job_ReplayRecords(RenderPdev* pdev, DWORD number, DWORD filter, const LayMatrix* placement, BYTE colour,
                  LONG trayOverride)
{
  OutputStream* stream = pdev->output;
  if (out_IsPageStoreUsable(stream) == 0 || out_OpenGroupForReplay(stream, number) != 0) return -1;
  BYTE piece[kReplayPiece];
  for (;;) {
    int n = 0;
    do {
      n = out_ReadReplayBytes(stream, kReplayPiece, piece);
      if (n < 0) return -1;
      if (n > 0 && out_Write(stream, static_cast<DWORD>(n), piece) != n) return -1;
    } while (n == static_cast<int>(kReplayPiece));
    ChainRecordHeader header{};
    const int status = out_ReadRecordHeader(stream, &header);
    if (status == OUT_CHAIN_END) return 0;
    if (status != 0) return -1;
    int step = -1;
    switch (header.kind) {
      case JOB_RECORD_BEGIN_PAGE: {
        PageBeginRecord r{};
        if (header.length != sizeof r || out_ReadRecordData(stream, sizeof r, &r) != 0) return -1;
        step = ReplayBeginPage(pdev, filter, colour, trayOverride, r);
        break;
      }
      case JOB_RECORD_PAGE_OUTPUT:
        if (header.length != 0) return -1;
        step = (filter & JOB_REPLAY_PAGE_OUTPUT) != 0 ? pdl_OutputPage(pdev->commands) : 0;
        break;
      case JOB_RECORD_END_PAGE:
        if (header.length != 0) return -1;
        step = (filter & JOB_REPLAY_END_PAGE) != 0 ? pdl_EndPage(pdev->commands) : 0;
        // The end of a diverted application page: the plug-in renders it and its replacement goes out.
        if (step == 0 && (filter & JOB_REPLAY_END_PAGE) != 0 && img_IsPageDiverted(pdev) != 0 &&
            pdev->job.pageKind == JOB_PAGE_APPLICATION) {
          step = img_EndPageDiversion(pdev);
          step |= img_RunPluginOnPage(pdev);
        }
        break;
      case JOB_RECORD_TRANSFORM: {
        TransformRecord r{};
        if (header.length != sizeof r || out_ReadRecordData(stream, sizeof r, &r) != 0) return -1;
        step = job_ReplayTransform(pdev, filter, placement, r);
        break;
      }
      case JOB_RECORD_CLIP_RESET:
        if (header.length != 0) return -1;
        step = (filter & JOB_REPLAY_CLIP_RESET) != 0 ? pdl_ResetClip(pdev->commands) : 0;
        break;
      default: return -1;
    }
    if (step != 0) return -1;
  }
}

}  // namespace

int job_BeginPageStore(RenderPdev* pdev, DWORD firstNumber, DWORD capacity)
{
  if (pdev == nullptr || pdev->output == nullptr || !PagesStarted(pdev) || pdev->job.pageStore != 0) return -1;
  pdev->job.pageStore = JOB_STORE_OPEN;
  pdev->job.firstGroup = firstNumber;
  pdev->job.groupCount = 0;
  if (out_OpenPageStore(pdev->output, firstNumber, sizeof(PageGroupRecord), capacity) != 0) {
    pdev->job.pageStore = 0;
    return -1;
  }
  return 0;
}

int job_BeginPageGroup(RenderPdev* pdev, DWORD number, LONG colourClass, LONG kinds, LONG censusCollect,
                       WORD censusLimit, LONG censusMode)
{
  if (pdev == nullptr || pdev->job.pageStore != JOB_STORE_OPEN) return -1;
  if (PluginMode(pdev)) kinds |= kPluginKinds;
  if (kinds == 0 || (kinds & ~JOB_KEEP_KINDS) != 0) return -1;
  if (job_SetPageColour(pdev, colourClass) != 0) return -1;
  pdev->job.pageStore = JOB_STORE_OPEN | JOB_GROUP_OPEN | kinds;
  int result = clr_ResetColourCensus(&pdev->job.census, censusCollect, censusLimit, censusMode) != 0 ? -1 : 0;
  if (out_BeginGroup(pdev->output, number) != 0) {
    pdev->job.pageStore = JOB_STORE_OPEN;
    return -1;
  }
  return result;
}

int job_EndPageGroup(RenderPdev* pdev, DWORD number)
{
  if (pdev == nullptr || !GroupOpen(pdev)) return -1;
  PageGroupRecord record{};
  int result = GetGroup(pdev, number, &record);
  record.colourClass = pdev->job.pageColour;
  record.census = pdev->job.census;
  result |= PutGroup(pdev, number, &record);
  result |= out_EndGroup(pdev->output);
  const bool flagsLeft = (pdev->job.pageStore & kFlagBits) != 0;
  pdev->job.pageStore &= ~kKeepBits;
  if (flagsLeft) return -1;
  pdev->job.groupCount += 1;
  return result;
}

int job_EndPageGroupIfOpen(RenderPdev* pdev, DWORD number)
{
  if (pdev == nullptr) return -1;
  return GroupOpen(pdev) ? job_EndPageGroup(pdev, number) : 0;
}

int job_EndPageStore(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  if ((pdev->job.pageStore & JOB_STORE_OPEN) == 0) return 0;
  if (GroupOpen(pdev)) return -1;
  const int result = out_ClosePageStore(pdev->output);
  pdev->job.pageStore = 0;
  pdev->job.firstGroup = 0;
  pdev->job.groupCount = 0;
  return result;
}

int job_PutGroupGeometry(RenderPdev* pdev, const LayPrintableArea* area, DWORD landscape, DWORD number)
{
  if (pdev == nullptr || area == nullptr) return -1;
  PageGroupRecord record{};
  if (GetGroup(pdev, number, &record) != 0) return -1;
  record.geometry = *area;
  record.landscape = landscape;
  return PutGroup(pdev, number, &record);
}

int job_GetGroupGeometry(RenderPdev* pdev, LayPrintableArea* area, DWORD* landscape, DWORD number)
{
  if (pdev == nullptr || area == nullptr || landscape == nullptr) return -1;
  PageGroupRecord record{};
  if (GetGroup(pdev, number, &record) != 0) return -1;
  *area = record.geometry;
  *landscape = record.landscape;
  return 0;
}

int job_GetGroupColour(RenderPdev* pdev, DWORD number, LONG* colourClass, ColourCensus* census)
{
  if (pdev == nullptr || colourClass == nullptr || census == nullptr) return -1;
  PageGroupRecord record{};
  if (GetGroup(pdev, number, &record) != 0) return -1;
  *colourClass = record.colourClass;
  *census = record.census;
  return 0;
}

int job_GetReplayColourByte(RenderPdev* pdev, DWORD number, DWORD partner, LONG colourMode, BYTE* colour)
{
  if (pdev == nullptr || colour == nullptr) return -1;
  LONG colourClass = 0;
  ColourCensus census{};
  const bool known = job_GetGroupColour(pdev, number, &colourClass, &census) == 0;
  if (!known) {
    // No group to take the colour from: the job's own mode decides.
    *colour = colourMode == 0 ? kColourMono : colourMode == 2 ? kColourColour : colourMode == 1 ? kColourMono
                                                                                                : kColourJobClass;
    pdev->job.pageColour = JOB_COLOUR_MONO;
    return 0;
  }
  if ((partner & JOB_NO_PARTNER) == 0) {
    LONG partnerClass = 0;
    ColourCensus partnerCensus{};
    if (job_GetGroupColour(pdev, partner, &partnerClass, &partnerCensus) != 0) return -1;
    (void)clr_MergeColourCensus(&census, &partnerCensus);
    colourClass = colourClass == JOB_COLOUR_COLOUR || partnerClass == JOB_COLOUR_COLOUR ? JOB_COLOUR_COLOUR
                                                                                         : JOB_COLOUR_MONO;
  }
  BYTE byte = kColourJobClass;
  if (colourMode == 0) {
    byte = colourClass == JOB_COLOUR_COLOUR ? kColourColour : kColourMono;
  } else if (colourMode == 2) {
    byte = kColourColour;
  } else if (colourMode == 1) {
    byte = kColourMono;
  }
  if (byte == kColourColour && census.collect != 0 && clr_GetCensusColourCode(&census, byte, &byte) != 0) return -1;
  pdev->job.pageColour = colourClass;
  *colour = byte;
  return 0;
}

int job_ReplayGroup(RenderPdev* pdev, DWORD number, DWORD filter, const LayMatrix* placement, DWORD partner,
                    LONG colourMode, LONG trayOverride)
{
  if (pdev == nullptr || !PagesStarted(pdev) || pdev->commands == nullptr) return -1;
  if ((pdev->job.pageStore & JOB_STORE_OPEN) == 0) return 0;
  if (partner == number) return -1;
  BYTE colour = 0;
  if (job_GetReplayColourByte(pdev, number, partner, colourMode, &colour) != 0) return -1;
  if (PluginMode(pdev)) {
    filter |= JOB_REPLAY_TRANSFORM;
    if (pdev->snapshot.booklet == 0) filter |= JOB_REPLAY_BEGIN_PAGE | JOB_REPLAY_END_PAGE;
  }
  // Every operator of the replay goes out in full: what the printer holds is not what the cache remembers.
  const DWORD cached = pdl_EnableStateCache(pdev->commands, 0);
  int result = job_ReplayRecords(pdev, number, filter, placement, colour, trayOverride);
  // A replay that fails within a diverted page leaves no diversion and no page file behind.
  if (result != 0 && img_IsPageDiverted(pdev) != 0) {
    (void)img_DiscardPage(pdev);
  }
  (void)out_EndReplay(pdev->output);
  (void)pdl_EnableStateCache(pdev->commands, cached);
  return result;
}

int job_ReplayFirstGroup(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  const DWORD number = pdev->job.firstGroup;
  int result = job_EndPageGroupIfOpen(pdev, number);
  result |= job_ReplayGroup(pdev, number, JOB_REPLAY_BEGIN_PAGE, nullptr, JOB_NO_PARTNER,
                            static_cast<LONG>(pdev->snapshot.colourMode), JOB_NO_TRAY_OVERRIDE);
  result |= job_EndPageStore(pdev);
  return result;
}

int job_ReplayDetectedPage(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  const LONG needed = JOB_OPEN | JOB_PAGES_STARTED | JOB_SIDE_IN_PROGRESS | JOB_LOGICAL_PAGE_OPEN;
  if ((pdev->job.state & needed) != needed) return 0;
  const LONG word = pdev->job.pageStore;
  if ((word & JOB_GROUP_OPEN) == 0 || (word & JOB_KEEP_NO_EARLY_REPLAY) != 0) return 0;
  if (pdev->job.pageColour == JOB_COLOUR_UNDECIDED || pdev->job.census.collect != 0) return 0;
  return job_ReplayFirstGroup(pdev);
}

int job_RecordIfKept(RenderPdev* pdev, LONG keepBit, WORD kind, WORD length, const void* payload)
{
  if (pdev == nullptr) return -1;
  const LONG word = pdev->job.pageStore;
  if ((word & JOB_GROUP_OPEN) == 0 || (word & keepBit) == 0) return 0;
  return out_WritePageRecord(pdev->output, kind, length, payload) == 0 ? 1 : -1;
}
