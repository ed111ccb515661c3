// A recording graphics driver for the engine tests: the 25 functions of the renderer's table, each writing
// its arguments and what it reads from the engine's objects into a log the tests compare.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "win/ddi.h"
#include "win/ddi_services.h"
#include "win/error.h"
#include "win/spooler.h"

namespace { namespace MIREL_UNITY_ID {

// Plays the part of a printer graphics driver and records what the engine asks of it.
// DrvEnableDriver hands out the function table, DrvEnablePDEV allocates the device state, and the
// surface calls then create and remove the surface tied to it. Drawing calls write their arguments
// to one shared log, and several also read paths, clips, brushes or glyphs back through the
// engine's services. The standin_ exports let a test read and clear that log, refuse a call or
// script escape answers. All of this test state is global to the module and lasts until it is
// replaced, used up or cleared.
constexpr ULONG kPdevTag = 0x56444E53;  // "SNDV"
// Used both for the resolution reported by DrvEnablePDEV and for the surface made in
// DrvEnableSurface, so the two agree.
constexpr LONG kSurfaceWidth = 200;
constexpr LONG kSurfaceHeight = 100;
// The drawing calls the driver asks to receive itself; DrvEnableSurface passes them on when it
// associates the surface.
constexpr FLONG kHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                         HOOK_STROKEANDFILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP;

// The object behind the DHPDEV handle. The tag lets later calls log whether the handle came back
// intact. The palette and the surface are deleted by this driver, while the printer handle is only
// borrowed for writing.
struct StandinPdev {
  ULONG tag;
  HDEV hdev;
  HSURF surface;
  HPALETTE palette;
  HANDLE printer;
};

// The realised brush as the stand-in keeps it.
struct StandinBrush {
  ULONG hatch;
  ULONG format;
  LONG width;
  LONG height;
  ULONG colours[2];
  // DrvRealizeBrush fills only the first byte, and DrvBitBlt logs only that one.
  BYTE firstRow[4];
};

// Guards the log, the pending refusal and both escape maps. It is not recursive, so a function
// must not call Log while holding it.
std::mutex g_logLock;
std::string g_log;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
  // Text past 511 characters is cut, which can shorten the line of a path or text run with many
  // points or glyphs. The formatting happens outside the lock; the text and its newline are then
  // appended under it, so lines from different threads do not mix.
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> guard(g_logLock);
  g_log += line;
  g_log += '\n';
}

// Writes one line for each record: the flags in hex, the point count, then the raw 28.4 points. It
// rewinds the path first, so an earlier enumeration does not matter. The path must not be null.
void LogPath(PATHOBJ* ppo)
{
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd{};
  BOOL more = TRUE;
  while (more) {
    more = PATHOBJ_bEnum(ppo, &pd);
    std::string points;
    for (ULONG i = 0; i < pd.count; ++i) {
      // The longest entry is a blank, two numbers of 11 characters, a comma and the terminator, 25
      // bytes in all.
      char p[48];
      std::snprintf(p, sizeof p, " %d,%d", pd.pptfx[i].x, pd.pptfx[i].y);
      points += p;
    }
    Log(" pd %x %u%s", pd.flags, pd.count, points.c_str());
  }
}

// A missing clip gives one line and a simple one only its bounds. A complex clip also gets its
// rectangles and its path.
void LogClip(CLIPOBJ* pco)
{
  if (pco == nullptr) {
    Log(" clip none");
    return;
  }
  Log(" clip %u bounds %d,%d,%d,%d", pco->iDComplexity, pco->rclBounds.left, pco->rclBounds.top,
      pco->rclBounds.right, pco->rclBounds.bottom);
  if (pco->iDComplexity != DC_COMPLEX) return;
  CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  // Laid out like ENUMRECTS, with room for two rectangles in 36 bytes. A clip of three or more
  // therefore takes several calls, which exercises the engine's continuation.
  struct {
    ULONG c;
    RECTL arcl[2];
  } run;
  BOOL more = TRUE;
  while (more) {
    more = CLIPOBJ_bEnum(pco, sizeof run, reinterpret_cast<ULONG*>(&run));
    for (ULONG i = 0; i < run.c; ++i) {
      Log(" rect %d,%d,%d,%d", run.arcl[i].left, run.arcl[i].top, run.arcl[i].right, run.arcl[i].bottom);
    }
  }
  // Only a complex clip yields a path, and the early return above has ruled out the others. The
  // path made here belongs to this function, so it is deleted after logging.
  PATHOBJ* path = CLIPOBJ_ppoGetPath(pco);
  Log(" clip path");
  LogPath(path);
  EngDeletePath(path);
}

// The name of a call to refuse once (FALSE), set by a test.
std::string g_refuse;

// Escape answers a test scripts (the answer and the bytes written to the output), and the last input of
// every escape; guarded by the log's lock.
struct ScriptedEscape {
  LONG answer;
  std::vector<BYTE> output;
};
std::map<ULONG, ScriptedEscape> g_escapeScript;
std::map<ULONG, std::vector<BYTE>> g_escapeInputs;

// Compares and clears under one lock, so a refusal is used up by the first matching call and the
// next one succeeds. A call with another name leaves it pending.
bool Refuses(const char* name)
{
  std::lock_guard<std::mutex> guard(g_logLock);
  if (g_refuse != name) return false;
  g_refuse.clear();
  return true;
}

// Gives null for a null surface, so callers can test the result alone.
StandinPdev* PdevOf(SURFOBJ* pso)
{
  return pso != nullptr ? reinterpret_cast<StandinPdev*>(pso->dhpdev) : nullptr;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

// Returns a copy private to the calling thread, so logging elsewhere cannot move the text under
// the reader. The pointer holds until the same thread calls this again.
MIREL_EXPORT const char* standin_Log()
{
  std::lock_guard<std::mutex> guard(g_logLock);
  static thread_local std::string copy;
  copy = g_log;
  return copy.c_str();
}

// A line from another module (the front's stand-in configuration module), so that one log keeps the order.
MIREL_EXPORT void standin_Note(const char* text)
{
  // The text goes through "%s" so that a percent sign in it is not taken for a format.
  Log("%s", text);
}

// Replaces a refusal still pending. The name must match the string the driver function passes to
// Refuses, and must not be null.
MIREL_EXPORT void standin_RefuseOnce(const char* name)
{
  std::lock_guard<std::mutex> guard(g_logLock);
  g_refuse = name;
}

// From now on escape `code` answers `answer` and writes the bytes (as many as the output takes).
MIREL_EXPORT void standin_ScriptEscape(ULONG code, LONG answer, const void* output, ULONG size)
{
  std::lock_guard<std::mutex> guard(g_logLock);
  const auto* bytes = static_cast<const BYTE*>(output);
  // A null output gives an empty vector whatever the size says, leaving only the answer scripted.
  // Scripting the same code again replaces the earlier entry.
  g_escapeScript[code] = ScriptedEscape{answer, std::vector<BYTE>(bytes, bytes + (bytes != nullptr ? size : 0))};
}

// Forgets the scripted answers and the inputs kept.
MIREL_EXPORT void standin_ClearEscapes()
{
  std::lock_guard<std::mutex> guard(g_logLock);
  g_escapeScript.clear();
  g_escapeInputs.clear();
}

// The last input of escape `code`, copied as far as the buffer takes; its size, 0 when none came.
MIREL_EXPORT ULONG standin_EscapeInput(ULONG code, void* buffer, ULONG capacity)
{
  std::lock_guard<std::mutex> guard(g_logLock);
  const auto found = g_escapeInputs.find(code);
  if (found == g_escapeInputs.end()) return 0;
  const std::vector<BYTE>& input = found->second;
  // The copy stops at the capacity, but the full size is returned, so a caller can tell that its
  // buffer was short. An escape that came with no input also yields 0.
  if (buffer != nullptr) std::memcpy(buffer, input.data(), input.size() < capacity ? input.size() : capacity);
  return static_cast<ULONG>(input.size());
}

// Leaves the pending refusal and the scripted escapes alone.
MIREL_EXPORT void standin_ClearLog()
{
  std::lock_guard<std::mutex> guard(g_logLock);
  g_log.clear();
}

MIREL_EXPORT DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns,
                                  ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                  LPWSTR pwszDeviceName, HANDLE hDriver)
{
  // Handles are logged as 0 or 1 for present or not, because their values would differ from run to
  // run.
  Log("DrvEnablePDEV caps %u devinfo %u hdev %d printer %d", cjCaps, cjDevInfo, hdev != nullptr, hDriver != nullptr);
  if (pdm != nullptr) Log(" devmode paper %d", pdm->dmPaperSize);
  // Refused before anything is allocated, so there is nothing to give back.
  if (pdevcaps == nullptr || pdi == nullptr || hdev == nullptr) return nullptr;
  GDIINFO gdi{};
  gdi.ulVersion = 0x400;
  gdi.ulTechnology = DT_RASPRINTER;
  gdi.ulHorzRes = kSurfaceWidth;
  gdi.ulVertRes = kSurfaceHeight;
  gdi.cBitsPixel = 24;
  gdi.cPlanes = 1;
  // Copies no more than the caller's size: a shorter buffer gets the leading part, and the rest of
  // a longer one stays untouched.
  std::memcpy(pdevcaps, &gdi, cjCaps < sizeof gdi ? cjCaps : sizeof gdi);
  // The surface stays null until DrvEnableSurface. The printer handle is kept for DrvEndDoc to
  // write through.
  auto* pdev = new StandinPdev{kPdevTag, hdev, nullptr, EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0), hDriver};
  DEVINFO dev{};
  dev.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL;
  dev.iDitherFormat = BMF_24BPP;
  // The engine gets the handle to use, but the palette stays the driver's own and goes in
  // DrvDisablePDEV.
  dev.hpalDefault = pdev->palette;
  std::memcpy(pdi, &dev, cjDevInfo < sizeof dev ? cjDevInfo : sizeof dev);
  return reinterpret_cast<DHPDEV>(pdev);
}

MIREL_EXPORT BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew)
{
  Log("DrvResetPDEV");
  return TRUE;
}

// Keeps the handle given here, since DrvEnableSurface associates its surface with whatever is
// stored. The log tells whether it equals the one from DrvEnablePDEV.
MIREL_EXPORT void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev)
{
  auto* pdev = reinterpret_cast<StandinPdev*>(dhpdev);
  Log("DrvCompletePDEV same hdev %d", pdev->hdev == hdev);
  pdev->hdev = hdev;
}

// The tag and the palette have to be read before the delete, after which the handle is dead. The
// surface is not touched here, so DrvDisableSurface has to come first.
MIREL_EXPORT void DrvDisablePDEV(DHPDEV dhpdev)
{
  auto* pdev = reinterpret_cast<StandinPdev*>(dhpdev);
  Log("DrvDisablePDEV tag %d", pdev->tag == kPdevTag);
  EngDeletePalette(pdev->palette);
  delete pdev;
}

MIREL_EXPORT HSURF DrvEnableSurface(DHPDEV dhpdev)
{
  auto* pdev = reinterpret_cast<StandinPdev*>(dhpdev);
  // The device state itself serves as the surface's private handle.
  HSURF surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), SIZEL{kSurfaceWidth, kSurfaceHeight}, BMF_24BPP);
  if (surface == nullptr || !EngAssociateSurface(surface, pdev->hdev, kHooks)) {
    Log("DrvEnableSurface failed");
    return nullptr;
  }
  pdev->surface = surface;
  Log("DrvEnableSurface");
  return surface;
}

MIREL_EXPORT void DrvDisableSurface(DHPDEV dhpdev)
{
  auto* pdev = reinterpret_cast<StandinPdev*>(dhpdev);
  // Logs the result of the deletion, so a surface the engine refuses to delete shows up in the
  // comparison.
  Log("DrvDisableSurface deleted %d", EngDeleteSurface(pdev->surface));
  pdev->surface = nullptr;
}

// Logs the operation and target, then the translated source pixels, the brush and the clip, each
// only as far as it is present. A source format of -1 stands for no source.
MIREL_EXPORT BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                            ROP4 rop4)
{
  Log("DrvBitBlt rop %04x trg %d,%d,%d,%d src %d", rop4, prclTrg->left, prclTrg->top, prclTrg->right,
      prclTrg->bottom, psoSrc != nullptr ? static_cast<int>(psoSrc->iBitmapFormat) : -1);
  if (pxlo != nullptr && psoSrc != nullptr) {
    // The first row of the source through the translation, as device colours.
    std::string row;
    // Reads at most four pixels, fewer for a narrower source, all from the scan line at pvScan0.
    for (LONG x = 0; x < psoSrc->sizlBitmap.cx && x < 4; ++x) {
      const BYTE* scan = static_cast<const BYTE*>(psoSrc->pvScan0);
      ULONG v = 0;
      switch (psoSrc->iBitmapFormat) {
        // The leftmost pixel is the highest bit, so a byte of 0xA0 reads 1, 0, 1, 0. Four pixels
        // never leave the first byte.
        case BMF_1BPP: v = (scan[0] >> (7 - x)) & 1; break;
        // The high half comes first: 0x3C gives 3, then 12.
        case BMF_4BPP: v = (x % 2 == 0) ? scan[x / 2] >> 4 : scan[x / 2] & 15; break;
        case BMF_8BPP: v = scan[x]; break;
        case BMF_16BPP: v = static_cast<ULONG>(scan[2 * x] | (scan[2 * x + 1] << 8)); break;
        // The lowest byte comes first, so the bytes 11 22 33 in hex become 332211.
        case BMF_24BPP: v = static_cast<ULONG>(scan[3 * x] | (scan[3 * x + 1] << 8) | (scan[3 * x + 2] << 16)); break;
        default: std::memcpy(&v, scan + 4 * x, 4); break;
      }
      char p[16];
      std::snprintf(p, sizeof p, " %06x", XLATEOBJ_iXlate(pxlo, v));
      row += p;
    }
    Log(" xlate fl %x%s", pxlo->flXlate, row.c_str());
  }
  if (pbo != nullptr) {
    // All bits set marks a brush that is not one solid colour, so its realised form is needed
    // instead.
    if (pbo->iSolidColor != 0xFFFFFFFFu) {
      Log(" brush solid %06x", pbo->iSolidColor);
    } else {
      // Asking for the realised brush can make the engine call DrvRealizeBrush at this point, so
      // that call's line may land among the lines of this one. Null means that the realisation
      // failed.
      auto* brush = static_cast<StandinBrush*>(BRUSHOBJ_pvGetRbrush(pbo));
      if (brush == nullptr) {
        Log(" brush not realised");
      } else {
        Log(" brush hatch %u format %u %dx%d colours %06x %06x row %02x", brush->hatch, brush->format, brush->width,
            brush->height, brush->colours[0], brush->colours[1], brush->firstRow[0]);
      }
    }
  }
  LogClip(pco);
  return TRUE;
}

MIREL_EXPORT BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                              POINTL* pptlSrc)
{
  Log("DrvCopyBits");
  return TRUE;
}

MIREL_EXPORT BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                POINTL* pptlMask, ULONG iMode)
{
  Log("DrvStretchBlt");
  return TRUE;
}

MIREL_EXPORT BOOL DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, ROP4 rop4)
{
  Log("DrvStretchBltROP rop %04x", rop4);
  return TRUE;
}

MIREL_EXPORT BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                             RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix)
{
  const IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
  std::string face;
  if (ifi != nullptr) {
    // The family name lies at a byte offset from the start of the metrics and ends with a zero
    // character.
    for (const auto* c = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFamilyName);
         *c != 0; ++c) {
      // Keeps only the low byte of each character, which is enough for ASCII face names.
      face += static_cast<char>(*c);
    }
  }
  Log("DrvTextOut glyphs %u accel %x mix %x face %s fore %06x", pstro->cGlyphs, pstro->flAccel, mix, face.c_str(),
      pboFore != nullptr ? pboFore->iSolidColor : 0);
  Log(" font %u", pfo->iUniq);
  STROBJ_vEnumStart(pstro);
  BOOL more = TRUE;
  while (more) {
    ULONG count = 0;
    GLYPHPOS* pos = nullptr;
    // As with paths, the result only says whether more follows; the batch delivered with FALSE
    // still counts.
    more = STROBJ_bEnum(pstro, &count, &pos);
    std::string run;
    for (ULONG i = 0; i < count; ++i) {
      HGLYPH hg = pos[i].hg;
      GLYPHDATA* bits = nullptr;
      GLYPHDATA* outline = nullptr;
      // Asks for the bitmap and the outline of one glyph at a time. A missing bitmap is logged as
      // -1x-1 and a missing outline as 0 curves.
      FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&bits));
      FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&outline));
      char p[96];
      std::snprintf(p, sizeof p, " %d,%d bits %dx%d path %u", pos[i].ptl.x, pos[i].ptl.y,
                    bits != nullptr ? bits->gdf.pgb->sizlBitmap.cx : -1, bits != nullptr ? bits->gdf.pgb->sizlBitmap.cy : -1,
                    outline != nullptr ? outline->gdf.ppo->cCurves : 0);
      run += p;
    }
    Log(" run %u%s", count, run.c_str());
  }
  LogClip(pco);
  return TRUE;
}

MIREL_EXPORT BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix)
{
  XFORML xf{};
  // The 99 is this log's own mark for a call without a transform.
  const ULONG kind = pxo != nullptr ? XFORMOBJ_iGetXform(pxo, &xf) : 99;
  Log("DrvStrokePath mix %x la %x join %u cap %u styles %u xform %u", mix, plineattrs->fl, plineattrs->iJoin,
      plineattrs->iEndCap, plineattrs->cstyle, kind);
  if (plineattrs->cstyle != 0 && plineattrs->pstyle != nullptr) {
    // Geometric lengths are floats in world units, cosmetic ones whole style units.
    const bool geometric = (plineattrs->fl & LA_GEOMETRIC) != 0;
    std::string lengths;
    for (ULONG i = 0; i < plineattrs->cstyle; ++i) {
      char v[24];
      if (geometric) std::snprintf(v, sizeof v, " %g", static_cast<double>(plineattrs->pstyle[i].e));
      else std::snprintf(v, sizeof v, " %d", plineattrs->pstyle[i].l);
      lengths += v;
    }
    // The width is logged only together with a style. Multiplying by 1.0 turns the integer width
    // into a double, so one %g serves both kinds.
    Log(" width %g style%s", geometric ? static_cast<double>(plineattrs->elWidth.e) : plineattrs->elWidth.l * 1.0,
        lengths.c_str());
  }
  LogPath(ppo);
  LogClip(pco);
  return TRUE;
}

MIREL_EXPORT BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                              MIX mix, FLONG flOptions)
{
  RECTFX bounds{};
  PATHOBJ_vGetBounds(ppo, &bounds);
  Log("DrvFillPath mix %x options %x fl %x curves %u bounds %d,%d,%d,%d pdev %d", mix, flOptions, ppo->fl,
      ppo->cCurves, bounds.xLeft, bounds.yTop, bounds.xRight, bounds.yBottom,
      PdevOf(pso) != nullptr && PdevOf(pso)->tag == kPdevTag);
  LogPath(ppo);
  LogClip(pco);
  // The refusal comes after the logging, so a refused fill still leaves its full record.
  return Refuses("DrvFillPath") ? FALSE : TRUE;
}

MIREL_EXPORT BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                       LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                       FLONG flOptions)
{
  Log("DrvStrokeAndFillPath");
  LogPath(ppo);
  return TRUE;
}

// Records the pattern's hatch, format and size, the device colours of indexes 0 and 1, and the
// first byte of its top row. Returning FALSE leaves the brush unrealised, which DrvBitBlt reports.
MIREL_EXPORT BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                  XLATEOBJ* pxlo, ULONG iHatch)
{
  Log("DrvRealizeBrush hatch %u pattern %d", iHatch, psoPattern != nullptr ? static_cast<int>(psoPattern->iBitmapFormat) : -1);
  if (psoPattern == nullptr || pxlo == nullptr) return FALSE;
  // The memory comes from the engine and hangs on the brush object, so this driver does not free
  // it.
  auto* brush = static_cast<StandinBrush*>(BRUSHOBJ_pvAllocRbrush(pbo, sizeof(StandinBrush)));
  if (brush == nullptr) return FALSE;
  brush->hatch = iHatch;
  brush->format = psoPattern->iBitmapFormat;
  brush->width = psoPattern->sizlBitmap.cx;
  brush->height = psoPattern->sizlBitmap.cy;
  brush->colours[0] = XLATEOBJ_iXlate(pxlo, 0);
  brush->colours[1] = XLATEOBJ_iXlate(pxlo, 1);
  std::memcpy(brush->firstRow, psoPattern->pvScan0, 1);
  return TRUE;
}

MIREL_EXPORT BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId)
{
  Log("DrvStartDoc job %u", dwJobId);
  return TRUE;
}

MIREL_EXPORT BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl)
{
  Log("DrvEndDoc %x", fl);
  // An aborted document ends without writing the end mark.
  if ((fl & ED_ABORTDOC) != 0) return TRUE;
  // The document's end mark, as a real driver ends its job: a write the spooler takes only in part fails the end.
  static const char kEnd[] = "end";
  StandinPdev* pdev = PdevOf(pso);
  DWORD written = 0;
  // The size less one leaves out the terminating zero, so exactly 3 bytes must be written. A
  // surface without device state or printer handle has nowhere to write and counts as success.
  return pdev == nullptr || pdev->printer == nullptr ||
         (WritePrinter(pdev->printer, const_cast<char*>(kEnd), sizeof kEnd - 1, &written) && written == sizeof kEnd - 1);
}

MIREL_EXPORT BOOL DrvStartPage(SURFOBJ* pso)
{
  Log("DrvStartPage");
  return TRUE;
}

MIREL_EXPORT BOOL DrvSendPage(SURFOBJ* pso)
{
  Log("DrvSendPage");
  return TRUE;
}

MIREL_EXPORT ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut)
{
  // Logged before the lock is taken, because Log takes the same lock and would otherwise block on
  // it.
  Log("DrvEscape %x in %u out %u", iEsc, cjIn, cjOut);
  std::lock_guard<std::mutex> guard(g_logLock);
  const auto* in = static_cast<const BYTE*>(pvIn);
  // Kept for scripted and unscripted codes alike; a later call with the same code overwrites it.
  g_escapeInputs[iEsc] = std::vector<BYTE>(in, in + (in != nullptr ? cjIn : 0));
  const auto scripted = g_escapeScript.find(iEsc);
  if (scripted == g_escapeScript.end()) return 1;
  const std::vector<BYTE>& out = scripted->second.output;
  // Writes the smaller of the two sizes: 8 scripted bytes with room for 4 deliver the first 4.
  if (pvOut != nullptr && !out.empty()) std::memcpy(pvOut, out.data(), out.size() < cjOut ? out.size() : cjOut);
  // A negative answer keeps its bits in the unsigned result, so -1 returns as 0xFFFFFFFF.
  return static_cast<ULONG>(scripted->second.answer);
}

MIREL_EXPORT ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo)
{
  Log("DrvGetGlyphMode");
  return FO_GLYPHBITS;
}

MIREL_EXPORT IFIMETRICS* DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid)
{
  Log("DrvQueryFont %u", iFace);
  // One device face of 1000 units an em.
  static IFIMETRICS face = [] {
    IFIMETRICS ifi{};
    ifi.cjThis = sizeof ifi;
    ifi.fwdUnitsPerEm = 1000;
    ifi.fwdWinAscender = 800;
    ifi.fwdWinDescender = 200;
    ifi.fwdAveCharWidth = 500;
    ifi.fwdMaxCharInc = 600;
    ifi.wcDefaultChar = u'?';
    return ifi;
  }();
  // Only face 1 exists. The metrics are static, so the pointer stays good after the return and the
  // caller must not free it.
  return iFace == 1 ? &face : nullptr;
}

MIREL_EXPORT PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid)
{
  Log("DrvQueryFontTree %u %u", iFace, iMode);
  // The face's glyph set: ASCII as its bytes, and two kanji as their Shift-JIS codes.
  struct Set {
    // The header has room for a single run; the two in `more` continue that array in memory, so a
    // reader can step through three. The static_assert below guards against padding between them.
    FD_GLYPHSET head;
    WCRUN more[2];
    HGLYPH ascii[95];
    HGLYPH sun, book;
  };
  static Set set = [] {
    Set s{};
    // Covers 0x20 to 0x7E, each handle being the character code itself: entry 33 is 0x41, the
    // letter A.
    for (HGLYPH i = 0; i < 95; ++i) s.ascii[i] = 0x20 + i;
    s.sun = 0x93FA;   // U+65E5
    s.book = 0x967B;  // U+672C
    s.head.cjThis = sizeof s;
    s.head.flAccel = GS_16BIT_HANDLES;
    // The three runs hold 95 + 1 + 1 = 97 glyphs and are listed in rising order of code point.
    s.head.cGlyphsSupported = 97;
    s.head.cRuns = 3;
    s.head.awcrun[0] = {0x20, 95, s.ascii};
    s.more[0] = {0x65E5, 1, &s.sun};
    s.more[1] = {0x672C, 1, &s.book};
    return s;
  }();
  static_assert(offsetof(Set, more) == offsetof(FD_GLYPHSET, awcrun) + sizeof(WCRUN));
  return iFace == 1 && iMode == QFT_GLYPHSET ? &set.head : nullptr;
}

MIREL_EXPORT LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                                   ULONG cjSize)
{
  Log("DrvQueryFontData %u", iMode);
  return FD_ERROR;
}

MIREL_EXPORT BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths,
                                        ULONG cGlyphs)
{
  Log("DrvQueryAdvanceWidths mode %u count %u face %u", iMode, cGlyphs, pfo->iFace);
  // Single-byte codes 10 pixels wide, double-byte ones 20, in 28.4.
  auto* widths = static_cast<USHORT*>(pvWidths);
  // The handles are character codes, so the value alone tells the kinds apart: 0x41 gets 10 * 16 =
  // 160 and 0x93FA gets 20 * 16 = 320.
  for (ULONG i = 0; i < cGlyphs; ++i) widths[i] = phg[i] > 0xFF ? 320 : 160;
  return TRUE;
}

namespace { namespace MIREL_UNITY_ID {

// The table in the renderer's order.
#define STANDIN_FN(index, fn) DRVFN{index, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(&fn))}
// Static, because DrvEnableDriver hands out a pointer to it rather than a copy. The count is taken
// from the array's size, so a new entry needs no other change there.
const DRVFN g_table[] = {
    STANDIN_FN(INDEX_DrvEnablePDEV, DrvEnablePDEV),
    STANDIN_FN(INDEX_DrvResetPDEV, DrvResetPDEV),
    STANDIN_FN(INDEX_DrvCompletePDEV, DrvCompletePDEV),
    STANDIN_FN(INDEX_DrvDisablePDEV, DrvDisablePDEV),
    STANDIN_FN(INDEX_DrvEnableSurface, DrvEnableSurface),
    STANDIN_FN(INDEX_DrvDisableSurface, DrvDisableSurface),
    STANDIN_FN(INDEX_DrvBitBlt, DrvBitBlt),
    STANDIN_FN(INDEX_DrvStretchBlt, DrvStretchBlt),
    STANDIN_FN(INDEX_DrvCopyBits, DrvCopyBits),
    STANDIN_FN(INDEX_DrvTextOut, DrvTextOut),
    STANDIN_FN(INDEX_DrvQueryFont, DrvQueryFont),
    STANDIN_FN(INDEX_DrvQueryFontTree, DrvQueryFontTree),
    STANDIN_FN(INDEX_DrvQueryFontData, DrvQueryFontData),
    STANDIN_FN(INDEX_DrvQueryAdvanceWidths, DrvQueryAdvanceWidths),
    STANDIN_FN(INDEX_DrvSendPage, DrvSendPage),
    STANDIN_FN(INDEX_DrvStrokePath, DrvStrokePath),
    STANDIN_FN(INDEX_DrvFillPath, DrvFillPath),
    STANDIN_FN(INDEX_DrvStrokeAndFillPath, DrvStrokeAndFillPath),
    STANDIN_FN(INDEX_DrvRealizeBrush, DrvRealizeBrush),
    STANDIN_FN(INDEX_DrvStartPage, DrvStartPage),
    STANDIN_FN(INDEX_DrvStartDoc, DrvStartDoc),
    STANDIN_FN(INDEX_DrvEscape, DrvEscape),
    STANDIN_FN(INDEX_DrvEndDoc, DrvEndDoc),
    STANDIN_FN(INDEX_DrvGetGlyphMode, DrvGetGlyphMode),
    STANDIN_FN(INDEX_DrvStretchBltROP, DrvStretchBltROP),
};
#undef STANDIN_FN

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

MIREL_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded)
{
  Log("DrvEnableDriver version %x size %u", iEngineVersion, cj);
#ifdef STANDIN_REFUSE
  // Set after the logging, so the log still shows the version the engine really passed.
  iEngineVersion = 0;  // this build takes every engine for too old
#endif
  // The three fields filled below need 16 bytes: two ULONGs and an 8-byte pointer. A refusal
  // leaves the structure untouched and gives its reason through the last error.
  if (iEngineVersion < DDI_DRIVER_VERSION_NT5 || cj < 16 || pded == nullptr) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  pded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
  pded->c = sizeof g_table / sizeof g_table[0];
  pded->pdrvfn = const_cast<DRVFN*>(g_table);
  return TRUE;
}

// There is nothing to release, as the table is static. The log stays readable for as long as the
// module is loaded.
MIREL_EXPORT void DrvDisableDriver()
{
  Log("DrvDisableDriver");
}
