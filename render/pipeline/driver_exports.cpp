// The renderer's exported entry points: each traces its entry, calls its body with the engine's arguments and
// traces its result.
#include "render/pipeline/driver_exports.h"

#include <type_traits>

#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/drv_draw_checks.h"
#include "settings/trace_log.h"
#include "win/error.h"

namespace {

// A handle or pointer result is traced as its low 32 bits ("0x%08X").
template <typename R>
auto TraceValue(R value)
{
  // The branch must be chosen at compile time: the two return different types, and the pointer
  // cast would not compile for a BOOL. On a 64-bit build a handle 0x0000000123456789 is traced as
  // 0x23456789, so handles that differ only in the upper half look alike.
  if constexpr (std::is_pointer_v<R>) {
    return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(value));
  } else {
    // Numbers pass through with their own type, so the caller's format has to suit it: %d for
    // BOOL, %ld for LONG and ULONG.
    return value;
  }
}

// The trace writes its file between the caller and the body; neither side sees its last error.
void TraceIn(LPCWSTR name)
{
  // Read before the trace call, which may change it; the body then starts with the last error its
  // caller left.
  const DWORD error = GetLastError();
  (void)trc_TraceIn(name);
  // Restored whether or not the trace succeeded, as its result is ignored.
  SetLastError(error);
}

template <typename... Args>
void TraceOut(LPCWSTR format, Args... args)
{
  // Has to be the first statement: it captures the error the body set, such as
  // ERROR_BAD_DRIVER_LEVEL from pdev_EnableDriver, before any trace function runs.
  const DWORD error = GetLastError();
  // Drawing calls come by the thousand a page with tracing off: the exit text is formatted only for a trace
  // that writes it.
  if (trc_IsEnabled() != 0 && (trc_GetMask() & TRC_INOUT) != 0) (void)trc_TraceOut(format, args...);
  // Puts the body's error back as the last step, so the engine can read it after the export
  // returns.
  SetLastError(error);
}

// "IN <<" and the name, the body, then "OUT>>" and the result text.
template <typename Body>
auto Traced(LPCWSTR name, LPCWSTR resultFormat, Body body)
{
  // The lambdas capture the wrapper's parameters by reference. That holds because the body is run
  // here and is not kept after the return.
  TraceIn(name);
  const auto result = body();
  // Only the traced copy is narrowed by TraceValue; the return below hands back the full result.
  TraceOut(resultFormat, TraceValue(result));
  return result;
}

// The same for an entry point without a result: "OUT>>" and the name alone.
template <typename Body>
void TracedVoid(LPCWSTR name, Body body)
{
  TraceIn(name);
  // Kept apart from Traced because a void result cannot be stored in a variable.
  body();
  // The name goes in as an argument and not as the format, so the text is printed as it stands.
  TraceOut(u"%s", name);
}

}  // namespace

// ---- Driver ------------------------------------------------------------------------------------------------

BOOL DrvEnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data)
{
  // On the first enable the IN line is traced before pdev_EnableDriver has created the numbered
  // locks, so tracing cannot depend on them here.
  return Traced(u"DrvEnableDriver", u"DrvEnableDriver RetValue = %d",
                [&] { return pdev_EnableDriver(engineVersion, size, data); });
}

void DrvDisableDriver()
{
  // The last disable deletes the numbered locks inside the body, and the OUT line is traced after
  // that.
  TracedVoid(u"DrvDisableDriver", [] { pdev_DisableDriver(); });
}

BOOL DrvQueryDriverInfo(DWORD mode, PVOID buffer, DWORD bufferSize, PDWORD needed)
{
  // A size query with a null buffer is traced as 0, though needed has been filled in; the result
  // alone does not tell it from a rejected mode.
  return Traced(u"DrvQueryDriverInfo", u"DrvQueryDriverInfo RetValue = %d",
                [&] { return pdev_QueryDriverInfo(mode, buffer, bufferSize, needed); });
}

// ---- PDEV and surface --------------------------------------------------------------------------------------

DHPDEV DrvEnablePDEV(DEVMODEW* devmode, LPWSTR logAddress, ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize,
                     ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev, LPWSTR deviceName,
                     HANDLE printer)
{
  return Traced(u"DrvEnablePDEV", u"DrvEnablePDEV RetValue = 0x%08X", [&] {
    // Every new device context picks up a changed trace configuration.
    (void)trc_ReloadSettings();
    // Runs after the reload, so the device is set up under the new trace settings. The IN line has
    // been handled before the reload, while the OUT line comes after it.
    return pdev_EnablePdev(devmode, logAddress, patternCount, patterns, gdiInfoSize, gdiInfo, devInfoSize, devInfo,
                           hdev, deviceName, printer);
  });
}

BOOL DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev)
{
  // Both parameters have the same type, so the compiler would not notice a swap: the old device
  // comes first, the new one second.
  return Traced(u"DrvResetPDEV", u"DrvResetPDEV RetValue = %d", [&] { return pdev_ResetPdev(oldPdev, newPdev); });
}

void DrvCompletePDEV(DHPDEV pdev, HDEV hdev)
{
  // There is no result to report, so a failure inside the body cannot show up in the OUT line.
  TracedVoid(u"DrvCompletePDEV", [&] { pdev_CompletePdev(pdev, hdev); });
}

void DrvDisablePDEV(DHPDEV pdev)
{
  TracedVoid(u"DrvDisablePDEV", [&] { pdev_DisablePdev(pdev); });
}

HSURF DrvEnableSurface(DHPDEV pdev)
{
  // The surface handle is traced by its low 32 bits but returned whole.
  return Traced(u"DrvEnableSurface", u"DrvEnableSurface RetValue = 0x%08X", [&] { return pdev_EnableSurface(pdev); });
}

void DrvDisableSurface(DHPDEV pdev)
{
  TracedVoid(u"DrvDisableSurface", [&] { pdev_DisableSurface(pdev); });
}

// ---- Document and page -------------------------------------------------------------------------------------

BOOL DrvStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId)
{
  // The job number goes on to the body unchanged; the trace shows the result and none of the
  // arguments.
  return Traced(u"DrvStartDoc", u"DrvStartDoc RetValue = %d",
                [&] { return pdev_StartDoc(surface, documentName, jobId); });
}

BOOL DrvStartPage(SURFOBJ* surface)
{
  return Traced(u"DrvStartPage", u"DrvStartPage RetValue = %d", [&] { return pdev_StartPage(surface); });
}

BOOL DrvSendPage(SURFOBJ* surface)
{
  return Traced(u"DrvSendPage", u"DrvSendPage RetValue = %d", [&] { return pdev_SendPage(surface); });
}

BOOL DrvEndDoc(SURFOBJ* surface, FLONG flags)
{
  return Traced(u"DrvEndDoc", u"DrvEndDoc RetValue = %d", [&] { return pdev_EndDoc(surface, flags); });
}

ULONG DrvEscape(SURFOBJ* surface, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out)
{
  // The result is a ULONG printed with %ld, so a value with the top bit set can appear negative in
  // the trace.
  return Traced(u"DrvEscape", u"DrvEscape RetValue = %ld",
                [&] { return esc_Escape(surface, escape, inSize, in, outSize, out); });
}

// ---- Bit-block transfer ------------------------------------------------------------------------------------

BOOL DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translate, RECTL* targetRect,
                 POINTL* sourcePoint)
{
  // Source comes as a point here, not as a rectangle, so the call carries no scaling of its own.
  return Traced(u"DrvCopyBits", u"DrvCopyBits RetValue = %d",
                [&] { return pdev_CopyBits(target, source, clip, translate, targetRect, sourcePoint); });
}

BOOL DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translate,
                   COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                   POINTL* maskPoint, ULONG mode)
{
  return Traced(u"DrvStretchBlt", u"DrvStretchBlt RetValue = %d", [&] {
    // Carries two rectangles, target before source, both of the same pointer type; exchanging them
    // would compile and reverse the transfer.
    return pdev_StretchBlt(target, source, mask, clip, translate, adjustment, halftoneOrigin, targetRect, sourceRect,
                           maskPoint, mode);
  });
}

BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translate, RECTL* targetRect,
               POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4)
{
  return Traced(u"DrvBitBlt", u"DrvBitBlt RetValue = %d", [&] {
    // sourcePoint, maskPoint and brushOrigin share one type and are told apart by position alone,
    // so their order must match the body's.
    return pdev_BitBlt(target, source, mask, clip, translate, targetRect, sourcePoint, maskPoint, brush, brushOrigin,
                       rop4);
  });
}

BOOL DrvStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translate,
                      COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                      POINTL* maskPoint, ULONG mode, BRUSHOBJ* brush, ROP4 rop4)
{
  return Traced(u"DrvStretchBltROP", u"DrvStretchBltROP RetValue = %d", [&] {
    // Passes the same eleven arguments as DrvStretchBlt in the same order, then the brush and the
    // raster operation.
    return pdev_StretchBltROP(target, source, mask, clip, translate, adjustment, halftoneOrigin, targetRect,
                              sourceRect, maskPoint, mode, brush, rop4);
  });
}

// ---- Paths and brushes -------------------------------------------------------------------------------------

BOOL DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
                   POINTL* brushOrigin, LINEATTRS* lineAttributes, MIX mix)
{
  return Traced(u"DrvStrokePath", u"DrvStrokePath RetValue = %d", [&] {
    // The stroke has no fill options, so the mix is the last argument, unlike in the two fill
    // calls below.
    return pdev_StrokePath(surface, path, clip, transform, brush, brushOrigin, lineAttributes, mix);
  });
}

BOOL DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                 FLONG options)
{
  // Mix and options are both plain integers, mix first; a swap would go unnoticed by the compiler.
  return Traced(u"DrvFillPath", u"DrvFillPath RetValue = %d",
                [&] { return pdev_FillPath(surface, path, clip, brush, brushOrigin, mix, options); });
}

BOOL DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* strokeBrush,
                          LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush, POINTL* brushOrigin, MIX mix, FLONG options)
{
  return Traced(u"DrvStrokeAndFillPath", u"DrvStrokeAndFillPath RetValue = %d", [&] {
    // Two brushes travel in one call: the stroke brush stands before the line attributes, the fill
    // brush after them. A single brush origin is passed along with both.
    return pdev_StrokeAndFillPath(surface, path, clip, transform, strokeBrush, lineAttributes, fillBrush, brushOrigin,
                                  mix, options);
  });
}

BOOL DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* translate,
                     ULONG hatch)
{
  // The result reports on the body's work on brush; target, pattern and mask are three surfaces of
  // one type, so their order matters.
  return Traced(u"DrvRealizeBrush", u"DrvRealizeBrush RetValue = %d",
                [&] { return brush_RealizeBrush(brush, target, pattern, mask, translate, hatch); });
}

// ---- Text and fonts ----------------------------------------------------------------------------------------

BOOL DrvTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* origin, MIX mix)
{
  return Traced(u"DrvTextOut", u"DrvTextOut RetValue = %d", [&] {
    // The foreground brush comes before the opaque one, and likewise the extra rectangles before
    // the opaque rectangle; each pair shares a type.
    return txt_TextOut(surface, string, font, clip, extra, opaque, foreground, opaqueBrush, origin, mix);
  });
}

ULONG DrvGetGlyphMode(DHPDEV pdev, FONTOBJ* font)
{
  // The glyph mode is a number and not a handle, so it is traced in decimal.
  return Traced(u"DrvGetGlyphMode", u"DrvGetGlyphMode RetValue = %ld", [&] { return txt_GetGlyphMode(pdev, font); });
}

IFIMETRICS* DrvQueryFont(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG_PTR* id)
{
  // The metrics pointer is returned as the body gave it; the wrapper neither copies nor frees it,
  // and id is passed on untouched.
  return Traced(u"DrvQueryFont", u"DrvQueryFont RetValue = 0x%08X",
                [&] { return font_QueryFont(pdev, file, face, id); });
}

PVOID DrvQueryFontTree(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id)
{
  return Traced(u"DrvQueryFontTree", u"DrvQueryFontTree RetValue = 0x%08X",
                [&] { return font_QueryFontTree(pdev, file, face, mode, id); });
}

LONG DrvQueryFontData(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data, PVOID buffer, ULONG size)
{
  // The result is signed, so a value with all bits set is traced as -1.
  return Traced(u"DrvQueryFontData", u"DrvQueryFontData RetValue = %ld",
                [&] { return font_QueryFontData(pdev, font, mode, glyph, data, buffer, size); });
}

BOOL DrvQueryAdvanceWidths(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths, ULONG count)
{
  // Widths is an untyped buffer, so its layout is a matter between the engine and the body; the
  // wrapper passes mode and count on without checking them.
  return Traced(u"DrvQueryAdvanceWidths", u"DrvQueryAdvanceWidths RetValue = %d",
                [&] { return font_QueryAdvanceWidths(pdev, font, mode, glyphs, widths, count); });
}
