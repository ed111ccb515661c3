// Brush objects: solid, hatched and pattern brushes, realised on demand through the driver of the surface
// they paint (DrvRealizeBrush), the realisation living in memory the brush owns.
#include <new>
#include <vector>

#include "engine_internal.h"
#include "win/error.h"

namespace {

// Kept in iSolidColor by hatch and pattern brushes, and also the answer of
// BRUSHOBJ_ulGetBrushColor for a null brush.
constexpr ULONG kNoSolidColour = 0xFFFFFFFFu;
constexpr LONG kHatchSide = 8;

enum class BrushKind { Solid, Hatch, Pattern };

// The obj member has to stay first: callers hold only its address, and BrushOf casts that address
// back to the whole brush.
struct EngBrush {
  BRUSHOBJ obj;
  BrushKind kind;
  ULONG hatch;
  ULONG foreground;
  ULONG background;
  SURFOBJ* pattern;  // the caller's, for a pattern brush
  XLATEOBJ* xlate;   // the caller's, for a pattern brush
  SURFOBJ* target;
  std::vector<BYTE*> allocations;  // the driver's realisations, freed with the brush
};

EngBrush* BrushOf(BRUSHOBJ* pbo)
{
  return reinterpret_cast<EngBrush*>(pbo);
}

EngBrush* NewBrush(BrushKind kind)
{
  // Value initialisation leaves pvRbrush and target null, which BRUSHOBJ_pvGetRbrush reads as not
  // yet realised and no surface chosen.
  auto* b = new (std::nothrow) EngBrush{};
  if (b == nullptr) return nullptr;
  b->kind = kind;
  b->obj.iSolidColor = kNoSolidColour;
  return b;
}

}  // namespace

bool eng_HatchBit(ULONG hatch, LONG x, LONG y)
{
  // With a side of 8, the straight lines fall on row or column 4, and the rising diagonal runs
  // from (0,7) to (7,0), where x + y is 7. The default case draws both diagonals.
  switch (hatch) {
    case HS_HORIZONTAL: return y == kHatchSide / 2;
    case HS_VERTICAL: return x == kHatchSide / 2;
    case HS_FDIAGONAL: return x == y;  // top-left to bottom-right
    case HS_BDIAGONAL: return x + y == kHatchSide - 1;
    case HS_CROSS: return x == kHatchSide / 2 || y == kHatchSide / 2;
    default: return x == y || x + y == kHatchSide - 1;
  }
}

WINBASEAPI BRUSHOBJ* plat_CreateSolidBrush(ULONG color)
{
  EngBrush* b = NewBrush(BrushKind::Solid);
  if (b == nullptr) return nullptr;
  b->obj.iSolidColor = color;
  return &b->obj;
}

WINBASEAPI BRUSHOBJ* plat_CreateHatchBrush(ULONG iHatch, ULONG foreground, ULONG background)
{
  // Without this check an unknown hatch number would reach the default case of eng_HatchBit and
  // paint as crossed diagonals.
  if (iHatch >= HS_DDI_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  EngBrush* b = NewBrush(BrushKind::Hatch);
  if (b == nullptr) return nullptr;
  b->hatch = iHatch;
  b->foreground = foreground;
  b->background = background;
  return &b->obj;
}

WINBASEAPI BRUSHOBJ* plat_CreatePatternBrush(SURFOBJ* pattern, XLATEOBJ* pxlo)
{
  if (pattern == nullptr || pxlo == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  EngBrush* b = NewBrush(BrushKind::Pattern);
  if (b == nullptr) return nullptr;
  b->pattern = pattern;
  b->xlate = pxlo;
  // One past the last hatch number, so the driver can tell from its hatch argument that this brush
  // carries a pattern instead.
  b->hatch = HS_DDI_MAX;
  return &b->obj;
}

WINBASEAPI void plat_SetBrushTarget(BRUSHOBJ* pbo, SURFOBJ* target)
{
  // Set the target before the first BRUSHOBJ_pvGetRbrush, which needs its device to find the
  // driver; a realisation already made is kept.
  if (EngBrush* b = BrushOf(pbo)) b->target = target;
}

WINBASEAPI void plat_DeleteBrush(BRUSHOBJ* pbo)
{
  EngBrush* b = BrushOf(pbo);
  if (b == nullptr) return;
  for (BYTE* p : b->allocations) delete[] p;
  delete b;
}

WINBASEAPI PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj)
{
  EngBrush* b = BrushOf(pbo);
  if (b == nullptr || cj == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  BYTE* p = new (std::nothrow) BYTE[cj]();
  if (p == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The brush owns the block from here, even if the realisation then fails; plat_DeleteBrush frees
  // it.
  b->allocations.push_back(p);
  return p;
}

WINBASEAPI PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo)
{
  EngBrush* b = BrushOf(pbo);
  if (b == nullptr) return nullptr;
  if (b->obj.pvRbrush != nullptr) return b->obj.pvRbrush;
  // A solid brush has nothing to realise, since its colour is already in iSolidColor.
  if (b->kind == BrushKind::Solid || b->target == nullptr || b->target->hdev == nullptr) return nullptr;
  PLAT_DRIVER* driver = plat_GetDeviceDriver(b->target->hdev);
  auto realize = eng_FunctionAs<PFN_DrvRealizeBrush>(plat_GetDriverFunction(driver, INDEX_DrvRealizeBrush));
  if (realize == nullptr) return nullptr;

  SURFOBJ* pattern = b->pattern;
  XLATEOBJ* xlate = b->xlate;
  HSURF hatchSurface = nullptr;
  if (b->kind == BrushKind::Hatch) {
    // The hatch as the engine hands it out: an 8 x 8 one-bit pattern, set bits the hatch, with a colour table
    // of the background (0) then the foreground (1).
    hatchSurface = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{kHatchSide, kHatchSide}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
    pattern = EngLockSurface(hatchSurface);
    if (pattern == nullptr) return nullptr;
    for (LONG y = 0; y < kHatchSide; ++y) {
      for (LONG x = 0; x < kHatchSide; ++x) eng_PutPixel(pattern, x, y, eng_HatchBit(b->hatch, x, y) ? 1 : 0);
    }
    // The lowest byte of the colour becomes blue, the first field of RGBQUAD: 0x00FF8000 gives
    // blue 0x00, green 0x80 and red 0xFF.
    const auto quad = [](ULONG c) {
      return RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
    };
    const RGBQUAD colours[2] = {quad(b->background), quad(b->foreground)};
    xlate = plat_CreateXlate(BMF_1BPP, colours, 2, nullptr);
  }
  // The driver may call BRUSHOBJ_pvAllocRbrush while it realises the brush. Comparing counts tells
  // its new blocks from those left by an earlier failed attempt: with 1 before and 2 after, the
  // second is taken.
  const size_t before = b->allocations.size();
  plat_EnterDevice(b->target->hdev);
  const BOOL ok = realize(pbo, b->target, pattern, nullptr, xlate, b->hatch);
  plat_LeaveDevice(b->target->hdev);
  // The driver may set the pointer itself; otherwise its last allocation is the realisation.
  if (ok && b->obj.pvRbrush == nullptr && b->allocations.size() > before) b->obj.pvRbrush = b->allocations.back();
  // The hatch surface and its colour table live only for the driver's call, whereas a pattern
  // brush's belong to the caller and are left alone.
  if (b->kind == BrushKind::Hatch) {
    plat_DeleteXlate(xlate);
    EngDeleteSurface(hatchSurface);
  }
  return ok ? b->obj.pvRbrush : nullptr;
}

WINBASEAPI ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo)
{
  return pbo != nullptr ? pbo->iSolidColor : kNoSolidColour;
}
