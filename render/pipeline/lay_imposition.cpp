// Imposition arithmetic: which cell a page takes, begin-page orientation codes, booklet sides and signatures.
#include "render/pipeline/lay_imposition.h"

#include <cstdint>

namespace {

// Column and row of index i on a grid of c columns and r rows, one row per order state. Rows count from the
// sheet's lower edge (the page-description space is y up), columns from its left edge.
struct OrderRow {
  bool columnFromRight;
  bool columnMajor;
  bool rowFromBottom;
};
constexpr OrderRow kOrderStates[kLayOrderStates] = {
    {false, false, false},  // 0: i mod c,         i / c
    {false, true, false},   // 1: i / r,           i mod r
    {true, false, false},   // 2: c - 1 - i mod c, i / c
    {true, true, false},    // 3: c - 1 - i / r,   i mod r
    {false, false, true},   // 4: i mod c,         r - 1 - i / c
    {false, true, true},    // 5: i / r,           r - 1 - i mod r
    {true, false, true},    // 6: c - 1 - i mod c, r - 1 - i / c
    {true, true, true},     // 7: c - 1 - i / r,   r - 1 - i mod r
};

// The four reading orders, as a person reads the sheet: 左上から右へ, 左上から下へ, 右上から左へ and 右上から下へ.
// 「左から右」 is the first of them and 「右から左」 the third: on a sheet of one row or one column the rest of
// the order has nothing to choose. Order 0 (no order chosen) and unknown values read as the first.
constexpr WORD kOrderTopLeftAcross = 3;
constexpr WORD kOrderTopRightAcross = 5;
constexpr WORD kLastOrder = 6;

// Order states of the reading orders 3-6 by the way the pages stand on the sheet: the sheet is read turned so
// that they stand upright. Tops up: read as it lies. Tops to the left: turned a quarter clockwise, its lower edge
// on the reader's left and its left edge at the top. Upside down: turned half round. Tops to the right: turned a
// quarter counter-clockwise, its right edge at the top and its upper edge on the reader's left.
constexpr WORD kReadingOrderStates[kLayPageTurns][4] = {
    {4, 5, 6, 7},  // upright
    {1, 0, 5, 4},  // tops to the left
    {2, 3, 0, 1},  // upside down
    {7, 6, 3, 2},  // tops to the right
};

WORD ReadingOrder(WORD nupOrder)
{
  if (nupOrder == 2) {
    return kOrderTopRightAcross;
  }
  return nupOrder >= kOrderTopLeftAcross && nupOrder <= kLastOrder ? nupOrder : kOrderTopLeftAcross;
}

}  // namespace

WORD lay_PageTurn(DWORD landscape, WORD orientation, WORD cellRotation)
{
  // The page turns by a quarter onto a layout of the other orientation (counter-clockwise for a portrait page on a
  // landscape layout, clockwise for the opposite), then by a quarter counter-clockwise in a turned cell.
  WORD turn = cellRotation != 0 ? 1 : 0;
  if (orientation == 0 && landscape != 0) {
    turn += 1;
  } else if (orientation == 1 && landscape == 0) {
    turn += kLayPageTurns - 1;
  }
  return turn % kLayPageTurns;
}

WORD lay_CellOrderState(WORD nupOrder, WORD pageTurn)
{
  const WORD slot = ReadingOrder(nupOrder) - kOrderTopLeftAcross;
  return kReadingOrderStates[pageTurn % kLayPageTurns][slot];
}

int lay_CellPosition(WORD state, DWORD index, WORD columns, WORD rows, DWORD* column, DWORD* row)
{
  if (state >= kLayOrderStates || columns == 0 || rows == 0 || column == nullptr || row == nullptr) {
    return -1;
  }
  const OrderRow& o = kOrderStates[state];
  const DWORD i = index % (DWORD{columns} * rows);
  DWORD c = o.columnMajor ? i / rows : i % columns;
  DWORD r = o.columnMajor ? i % rows : i / columns;
  if (o.columnFromRight) {
    c = columns - 1u - c;
  }
  if (o.rowFromBottom) {
    r = rows - 1u - r;
  }
  *column = c;
  *row = r;
  return 0;
}

DWORD lay_OrientationCode(const LayOrientationInput* in)
{
  DWORD b = 0;
  if (in->booklet) {
    b = in->bookletNup ? in->cellRotation : in->landscape;
    if (in->edgeChoice == 1) {
      return b == 0 ? 3 : b == 1 ? 2 : 0;
    }
    if (in->edgeChoice == 2) {
      return b == 1 ? 1 : b == 0 ? 4 : 0;
    }
    return 0;
  }
  if (in->nupCount >= 2) {
    b = in->cellRotation;
  } else if (in->posterTurned) {
    if (in->landscape == 0) {
      return 3;
    }
    if (in->landscape != 1) {
      return 0;
    }
    b = 0;
  } else {
    b = in->landscape;
  }
  return b == 0 ? 1 : b == 1 ? 3 : 0;
}

DWORD job_BookletSideCount(DWORD a, DWORD b, BOOL firstSingle)
{
  // 64-bit so that ranges near the top of the count do not wrap.
  if (firstSingle && a == 0) {
    return static_cast<DWORD>((std::uint64_t{b} + 6) / 4 * 2 - 1);
  }
  if (b < a) {
    return 0;
  }
  return static_cast<DWORD>((std::uint64_t{b} - a + 4) / 4 * 2);
}

LONG job_BookletPageAt(const LayBookletRange* range, DWORD side, DWORD position, BOOL firstSingle,
                       WORD edgeChoice, BOOL outermostFirst)
{
  const std::uint64_t a = range->first;
  const std::uint64_t s = job_BookletSideCount(range->first, range->last, firstSingle);
  if (side >= s || position > 1) {
    return kLayEmptyPage;
  }
  const std::uint64_t i = side;
  const bool p = edgeChoice == 1;
  const bool f = firstSingle != 0;
  const bool atStart = a == 0 && f;
  std::uint64_t page = 0;
  if (!outermostFirst) {
    const bool t = (i + ((atStart && s == i + 1) ? 1 : 0)) % 2 != 0;
    page = ((t != p) != (position == 1)) ? a + s - 1 - i : a + s + i;
  } else {
    const bool t = (i + ((atStart && i > 0) ? 1 : 0)) % 2 != 0;
    page = ((t != p) != (position == 1)) ? a + 2 * s - 1 - i : a + i;
  }
  if (page > range->last) {
    return kLayEmptyPage;
  }
  return static_cast<LONG>(page);
}

LONG job_PlanSignatures(DWORD pages, DWORD k, BOOL reverse, LayBookletRange* ranges, DWORD capacity)
{
  // A signature size of 0 has no sheets to divide by: refused.
  if (k == 0 || pages == 0 || ranges == nullptr) {
    return -1;
  }
  const std::uint64_t sheets = (std::uint64_t{pages} + 3) / 4;
  const std::uint64_t n = (sheets + k - 1) / k;
  if (n > capacity || n > kLayMaxSignatures) {
    return -1;
  }
  const std::uint64_t each = sheets / n;
  const std::uint64_t extra = sheets % n;
  std::uint64_t first = 0;
  for (std::uint64_t j = 0; j < n; ++j) {
    const std::uint64_t span = (each + (j < extra ? 1 : 0)) * 4;
    std::uint64_t last = first + span - 1;
    if (j + 1 == n || last >= pages) {
      last = pages - 1u;
    }
    const std::uint64_t slot = reverse ? n - 1 - j : j;
    ranges[slot] = LayBookletRange{static_cast<DWORD>(first), static_cast<DWORD>(last)};
    first += span;
  }
  return static_cast<LONG>(n);
}

BOOL job_IsSignatureComplete(DWORD pagesInRange, DWORD k, BOOL firstRange, BOOL firstSingle)
{
  if (k == 0) {
    return FALSE;
  }
  std::uint64_t need = std::uint64_t{k} * 4;
  if (firstRange && firstSingle) {
    need -= 2;
  }
  return pagesInRange >= need ? TRUE : FALSE;
}
