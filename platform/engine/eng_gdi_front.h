// The drawing front's own records: the state every DC keeps (printer DCs with their device, and the raster DCs
// of the layer: memory, display and window DCs, whose calls a software raster serves), its saved states, and
// the logical objects (pens, brushes, fonts, regions) that applications select into them.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win/ddi.h"
#include "win/ddi_services.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"

enum class FrontKind { Pen, Brush, Font, Region };

struct FrontObject {
  FrontKind kind;
  bool stock = false;
  // Pens.
  DWORD penStyle = PS_SOLID;  // style, caps, joins and type bits as given
  LONG penWidth = 0;
  COLORREF colour = 0;        // pens and brushes
  std::vector<DWORD> dashes;  // PS_USERSTYLE
  // Brushes.
  UINT brushStyle = BS_SOLID;
  ULONG hatch = 0;
  std::vector<BYTE> packedDib;  // BS_DIBPATTERN
  // Fonts.
  LOGFONTW font{};
  // Regions (device pixels).
  RECT rect{};
};

struct DcState {
  FrontObject* pen = nullptr;
  FrontObject* brush = nullptr;
  FrontObject* font = nullptr;
  COLORREF textColour = 0;
  COLORREF bkColour = 0x00FFFFFF;
  int bkMode = OPAQUE;
  UINT textAlign = TA_LEFT | TA_TOP;
  int rop2 = static_cast<int>(R2_COPYPEN);
  int fillMode = ALTERNATE;
  int graphicsMode = GM_COMPATIBLE;
  int stretchMode = BLACKONWHITE;  // kept for the caller: stretching samples the nearest pixel in every mode
  POINT brushOrg{0, 0};            // device pixel where patterns start
  XFORM world{1, 0, 0, 1, 0, 0};
  // The page transform: window (logical) origin and extents onto viewport (device) origin and extents.
  int mapMode = MM_TEXT;
  POINT windowOrg{0, 0};
  SIZE windowExt{1, 1};
  POINT viewportOrg{0, 0};
  SIZE viewportExt{1, 1};
  bool clipped = false;
  std::vector<RECTL> clip;  // device pixels; empty with `clipped` set: nothing is drawn
  POINT current{0, 0};
};

// The fonts a DC realised last, each with the logical font, world transform and device it was realised for.
// Text calls with one of these logical fonts reuse its realisation, so that a driver sees one font (one iUniq)
// and keeps its glyphs across calls, and a document going back and forth between a few fonts realises each
// once; the DC deletes the least recently used when it realises one more than it keeps, and the rest when it
// goes.
struct RealizedFont {
  FONTOBJ* font = nullptr;
  LOGFONTW from{};
  XFORML world{};
  HDEV device = nullptr;
};
struct RealizedFonts {
  static constexpr size_t kKept = 8;
  RealizedFont fonts[kKept];  // the most recently used first; empty slots last
  RealizedFonts() = default;
  RealizedFonts(const RealizedFonts&) = delete;
  RealizedFonts& operator=(const RealizedFonts&) = delete;
  ~RealizedFonts()
  {
    for (RealizedFont& f : fonts) plat_DeleteFont(f.font);
  }
};

// What every DC of the front keeps: its state, saved states and the recorder a test attached.
struct FrontDc {
  bool raster = false;
  DcState state;
  std::vector<DcState> saved;
  PLAT_DC_RECORDER recorder = nullptr;
  void* recorderContext = nullptr;
  // The path bracket: figures in device 28.4 while it is open or kept after EndPath.
  bool pathOpen = false;
  PATHOBJ* path = nullptr;
  bool figureOpen = false;
  RealizedFonts realized;
};

// A memory, display or window DC of the layer's GDI objects, drawn by the software raster.
struct RasterDc : FrontDc {
  HDC handle = nullptr;
  RasterDc() = default;
  RasterDc(const RasterDc&) = delete;
  RasterDc& operator=(const RasterDc&) = delete;
  ~RasterDc()
  {
    if (path != nullptr) EngDeletePath(path);
  }
};

struct PrinterDc : FrontDc {
  std::u16string device;
  HANDLE printer = nullptr;
  HMODULE config = nullptr;
  PFN_DrvDocumentEvent event = nullptr;
  PLAT_DRIVER* driver = nullptr;
  HDEV hdev = nullptr;
  SURFOBJ* surface = nullptr;
  GDIINFO gdi{};
  DEVINFO dev{};
  std::vector<BYTE> devmode;  // the DEVMODE the device was enabled with
  bool informationOnly = false;
  bool inDocument = false;
  bool inPage = false;
  DWORD job = 0;
  std::u16string documentName;
};

// The printer DC of a handle (under the front's lock held by the caller), or null.
PrinterDc* front_FindDc(HDC dc);
// The printer or raster DC of a handle (under the front's lock); a raster DC's record is made at its first use.
FrontDc* front_FindAnyDc(HDC dc);
// The raster DC of a handle (under the front's lock), or null for a printer DC or none.
RasterDc* front_FindRasterDc(HDC dc);
// Hands a line to the recorder attached to the DC, if any: printf-style arguments.
void front_Record(HDC dc, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether a recorder is attached to the DC: callers that build their line first ask, as drawing without one is
// the common case.
bool front_Recording(HDC dc);
// The front's lock: one for every printer DC and object; driver calls are made while it is held, as the
// engine serialises calls on a device.
std::recursive_mutex& front_Lock();
// A driver function of the DC's device, or null.
PFN front_DriverFunction(PrinterDc* dc, ULONG index);
// A logical point through the DC's world and page transforms, in device 28.4.
POINTFIX front_ToDevice(const DcState& state, LONG x, LONG y);
// The world and page transforms as one (logical to device).
XFORM front_LogicalToDevice(const DcState& state);
// The transform a font is realised with: the world transform and the page's scale, whose signs are dropped so
// that text stays upright in the modes whose y goes up.
XFORML front_FontXform(const DcState& state);
// Realises the DC's font for its device: on a printer DC a device face of the same name the driver reports, else
// an engine face. The DC keeps it and gives it again while the logical font, the world transform and the
// device stay the same; the caller does not delete it.
FONTOBJ* front_RealizeFont(FrontDc* dc);
// The resolution of the layer's display and of the bitmaps of raster DCs.
constexpr ULONG kRasterDpi = 96;
// A logical rectangle through the world transform as the device rectangle that bounds it (ordered).
RECTL front_RectToDevice(const DcState& state, LONG left, LONG top, LONG right, LONG bottom);
// A pen whose attributes stand in when only a fill is drawn.
const FrontObject* Stock_BlackPenForAttrs();
