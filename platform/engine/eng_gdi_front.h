// The printer front's own records: a printer DC with its device, its drawing state and saved states, and the
// logical objects (pens, brushes, fonts, regions) that applications select into it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win/ddi.h"
#include "win/ddi_services.h"
#include "win/gdi_print.h"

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
  XFORM world{1, 0, 0, 1, 0, 0};
  bool clipped = false;
  std::vector<RECTL> clip;  // device pixels; empty with `clipped` set: nothing is drawn
  POINT current{0, 0};
};

struct PrinterDc {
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
  DcState state;
  std::vector<DcState> saved;
  // The path bracket: figures in device 28.4 while it is open or kept after EndPath.
  bool pathOpen = false;
  PATHOBJ* path = nullptr;
  bool figureOpen = false;
};

// The DC of a handle (under the front's lock held by the caller), or null.
PrinterDc* front_FindDc(HDC dc);
// The front's lock: one for every printer DC and object; driver calls are made while it is held, as the
// engine serialises calls on a device.
std::recursive_mutex& front_Lock();
// A driver function of the DC's device, or null.
PFN front_DriverFunction(PrinterDc* dc, ULONG index);
// The DC's world transform applied to a logical point, in device 28.4.
POINTFIX front_ToDevice(const DcState& state, LONG x, LONG y);
// A logical rectangle through the world transform as the device rectangle that bounds it (ordered).
RECTL front_RectToDevice(const DcState& state, LONG left, LONG top, LONG right, LONG bottom);
// A pen whose attributes stand in when only a fill is drawn.
const FrontObject* Stock_BlackPenForAttrs();
