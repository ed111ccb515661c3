// Driver enable and disable: the function table handed to the engine, the process locks and the shared glyph
// set they create and delete, and the driver information query.
#include <cstring>
#include <iterator>
#include <mutex>

#include "render/draw/font_glyphset.h"
#include "render/pipeline/driver_exports.h"
#include "render/pipeline/drv_bodies.h"
#include "settings/process_services.h"
#include "win/error.h"

namespace {

constexpr ULONG kMinEngineVersion = DDI_DRIVER_VERSION_NT5;
constexpr ULONG kMinEnableDataBytes = 16;
constexpr ULONG kDriverVersion = DDI_DRIVER_VERSION_NT5;
constexpr DWORD kUserModeAnswerBytes = 4;
constexpr DWORD kUserModeAnswer = 1;  // the driver runs in user mode
static_assert(sizeof(DRVENABLEDATA) <= kMinEnableDataBytes);
static_assert(SYS_LOCK_COUNT == 8, "the renderer has eight numbered locks");

template <typename Fn>
PFN AsPfn(Fn fn)
{
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(fn));
}

// The engine reaches every entry point but the three driver calls through this table, in this order.
const DRVFN kDriverFunctions[] = {
    {INDEX_DrvEnablePDEV, AsPfn(&DrvEnablePDEV)},
    {INDEX_DrvResetPDEV, AsPfn(&DrvResetPDEV)},
    {INDEX_DrvCompletePDEV, AsPfn(&DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, AsPfn(&DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, AsPfn(&DrvEnableSurface)},
    {INDEX_DrvDisableSurface, AsPfn(&DrvDisableSurface)},
    {INDEX_DrvBitBlt, AsPfn(&DrvBitBlt)},
    {INDEX_DrvStretchBlt, AsPfn(&DrvStretchBlt)},
    {INDEX_DrvCopyBits, AsPfn(&DrvCopyBits)},
    {INDEX_DrvTextOut, AsPfn(&DrvTextOut)},
    {INDEX_DrvQueryFont, AsPfn(&DrvQueryFont)},
    {INDEX_DrvQueryFontTree, AsPfn(&DrvQueryFontTree)},
    {INDEX_DrvQueryFontData, AsPfn(&DrvQueryFontData)},
    {INDEX_DrvQueryAdvanceWidths, AsPfn(&DrvQueryAdvanceWidths)},
    {INDEX_DrvSendPage, AsPfn(&DrvSendPage)},
    {INDEX_DrvStrokePath, AsPfn(&DrvStrokePath)},
    {INDEX_DrvFillPath, AsPfn(&DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, AsPfn(&DrvStrokeAndFillPath)},
    {INDEX_DrvRealizeBrush, AsPfn(&DrvRealizeBrush)},
    {INDEX_DrvStartPage, AsPfn(&DrvStartPage)},
    {INDEX_DrvStartDoc, AsPfn(&DrvStartDoc)},
    {INDEX_DrvEscape, AsPfn(&DrvEscape)},
    {INDEX_DrvEndDoc, AsPfn(&DrvEndDoc)},
    {INDEX_DrvGetGlyphMode, AsPfn(&DrvGetGlyphMode)},
    {INDEX_DrvStretchBltROP, AsPfn(&DrvStretchBltROP)},
};
constexpr ULONG kDriverFunctionCount = static_cast<ULONG>(std::size(kDriverFunctions));
static_assert(kDriverFunctionCount == 25);

// Each engine of the process (one per printer DC here) enables the driver and disables it again; the locks
// and the glyph set are made by the first enable and released by the last disable, so that one engine's
// disable never takes them from under another's devices. Enable and disable may come on several threads.
std::mutex g_enableLock;
ULONG g_enableCount;  // guarded by g_enableLock

// Deletes the numbered locks, then frees the glyph set and deletes its lock.
void ReleaseProcessState()
{
  sys_DeleteAllGlobalLocks();
  font_FreeSharedGlyphSet();
}

// Every numbered lock and the glyph set with its lock, or nothing: code whose lock is missing would run
// unguarded on several threads.
bool MakeProcessState()
{
  for (int slot = 0; slot < SYS_LOCK_COUNT; ++slot) {
    if (!sys_InitGlobalLock(slot)) {
      ReleaseProcessState();
      return false;
    }
  }
  if (!font_InitSharedGlyphSet()) {
    ReleaseProcessState();
    return false;
  }
  return true;
}

}  // namespace

BOOL pdev_EnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data)
{
  if (engineVersion < kMinEngineVersion || size < kMinEnableDataBytes) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The table is read-only; the record's pointer is not const only by its type.
  data->iDriverVersion = kDriverVersion;
  data->c = kDriverFunctionCount;
  data->pdrvfn = const_cast<DRVFN*>(kDriverFunctions);

  std::lock_guard<std::mutex> guard(g_enableLock);
  if (g_enableCount == 0 && !MakeProcessState()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  ++g_enableCount;
  return TRUE;
}

void pdev_DisableDriver()
{
  std::lock_guard<std::mutex> guard(g_enableLock);
  if (g_enableCount == 0 || --g_enableCount > 0) return;
  ReleaseProcessState();
}

BOOL pdev_QueryDriverInfo(DWORD mode, PVOID buffer, DWORD bufferSize, PDWORD needed)
{
  if (mode != DRVQUERY_USERMODE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The needed size is answered before the buffer is looked at.
  if (needed != nullptr) *needed = kUserModeAnswerBytes;
  if (buffer == nullptr || bufferSize < kUserModeAnswerBytes) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, &kUserModeAnswer, sizeof kUserModeAnswer);
  return TRUE;
}
