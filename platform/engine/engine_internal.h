// Engine-side records behind the driver-interface objects: each public record is the first member of the
// engine's own, so the pointer the driver receives leads back to it.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "win/ddi.h"
#include "win/ddi_services.h"

// A function pointer of the driver's table (or GetProcAddress) as its typed form.
template <typename Fn, typename From>
Fn eng_FunctionAs(From fn)
{
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(fn));
}

// ---- Paths ----

struct EngFigure {
  std::vector<POINTFIX> points;
  std::vector<bool> bezier;  // per point after the first: drawn as part of a Bezier
  bool closed = false;
};

struct EngPath {
  PATHOBJ obj;  // first: the driver's pointer
  std::vector<EngFigure> figures;
  // Enumeration state: figure, next point and the points handed out last.
  size_t enumFigure;
  size_t enumPoint;
  std::vector<POINTFIX> enumBuffer;
  // Kept as points are added, so that a path of any length costs the same per point: line points, Bezier
  // points and points off the whole-pixel grid.
  ULONG linePoints;
  ULONG bezierPoints;
  ULONG fractionalPoints;
};
EngPath* eng_Path(PATHOBJ* ppo);

// ---- Surfaces ----

struct EngSurface {
  SURFOBJ obj;
  FLONG hooks;
  BYTE* owned;  // bits the engine allocated
};
EngSurface* eng_SurfaceFromHandle(HSURF hsurf);
// Bits per pixel of a bitmap format, 0 for one without.
ULONG eng_FormatBits(ULONG iFormat);
// A pixel of an engine bitmap as a value of its format (an index, or the colour as stored).
ULONG eng_GetPixel(const SURFOBJ* pso, LONG x, LONG y);
void eng_PutPixel(SURFOBJ* pso, LONG x, LONG y, ULONG value);
// The result of a ROP3 on pattern, source and destination, bit by bit: bit (P << 2 | S << 1 | D) of the code.
ULONG eng_ApplyRop3(BYTE rop3, ULONG p, ULONG s, ULONG d);

// ---- Brushes ----

// Whether a hatch (HS_*) covers a pixel of its 8 x 8 cell.
bool eng_HatchBit(ULONG hatch, LONG x, LONG y);

// ---- Devices ----

struct PLAT_DRIVER {
  HMODULE module;
  ULONG version;
  std::vector<PFN> table;  // by function index
};
struct EngDevice {
  PLAT_DRIVER* driver;
  DHPDEV dhpdev;
  HSURF surface;
  bool surfaceEnabled;
  std::recursive_mutex lock;
};
EngDevice* eng_Device(HDEV hdev);

// ---- Clip ----

struct EngClip {
  CLIPOBJ obj;
  std::vector<RECTL> region;  // bands top to bottom, each left to right
  std::vector<RECTL> order;   // the enumeration order
  size_t next;
};

// ---- Colour translation ----
struct EngXlate {
  XLATEOBJ obj;
  ULONG srcFormat;
  DWORD masks[3];
  std::vector<ULONG>* table;
};

