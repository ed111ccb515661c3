// The layer table of the layout preview: one block of bitmap choices per rule, built at compile time.
#include <array>
#include <cstddef>

#include "ui/core/pic_preview.h"

namespace {

constexpr BYTE kBuilderModule = 1;

// Where the grid and order pictures lie: upright (sheet direction 1) or turned (2).
constexpr BYTE kUprightX = 104, kUprightY = 24;
constexpr BYTE kTurnedX = 96, kTurnedY = 36;

constexpr LayerChoice Entry(LONG id, int x, int y)
{
  return LayerChoice{id, static_cast<BYTE>(x), static_cast<BYTE>(y), kBuilderModule};
}
constexpr LayerChoice GridEntry(LONG id, bool turned)
{
  return turned ? Entry(id, kTurnedX, kTurnedY) : Entry(id, kUprightX, kUprightY);
}
// 2-, 8- and 32-up turn the sheet; the sub-block index s counts 2-, 4-, 8-, 16-, 32-up from 0.
constexpr bool NupTurns(int s) { return s == 0 || s == 2 || s == 4; }
// The landscape bit turns the sheet once more.
constexpr bool Turned(bool nupTurns, int landscape) { return nupTurns != (landscape != 0); }

template <size_t N, typename Make>
constexpr std::array<LayerChoice, N> Build(Make make)
{
  std::array<LayerChoice, N> block{};
  for (size_t i = 0; i < N; ++i) block[i] = make(static_cast<int>(i));
  return block;
}

constexpr std::array<LayerChoice, 2> kSheet = {Entry(7000, 95, 15), Entry(7001, 87, 27)};

// (0, L, B)
constexpr auto kGrid1 = Build<4>([](int i) { return GridEntry(7002 + i, Turned(false, i >> 1)); });
// (0, L, O, R, B) with one order bit
constexpr auto kGrid2 = Build<16>([](int i) { return GridEntry(7006 + i, Turned(true, i >> 3)); });
// (s, L, O, R, B) with s = 0, 1, 2 for 4-, 8-, 16-up
constexpr auto kGrid4To16 =
    Build<96>([](int i) { return GridEntry(7022 + i, Turned(NupTurns(i / 32 + 1), (i >> 4) & 1)); });
// (0, L, R, B)
constexpr auto kGrid32 = Build<8>([](int i) { return GridEntry(7118 + i, Turned(true, i >> 2)); });

constexpr std::array<LayerChoice, 4> kColor1 = {Entry(7126, 104, 24), Entry(7127, 104, 101), Entry(7128, 96, 36),
                                                Entry(7129, 96, 89)};
// (s, L, R, B) with s = 0-4 for 2- to 32-up
constexpr auto kColorN = Build<40>([](int i) { return GridEntry(7130 + i, Turned(NupTurns(i / 8), (i >> 2) & 1)); });
// (0, L, O, R, B) at 32-up
constexpr auto kOrder32 = Build<32>([](int i) { return GridEntry(7170 + i, Turned(true, i >> 4)); });

// (d, L, E, B): the first kind of duplex from 7202, the second from 7290.
constexpr auto kDuplex1 = Build<16>([](int i) {
  return GridEntry(i < 8 ? 7202 + i : 7290 + (i - 8), Turned(false, (i >> 2) & 1));
});
// (5d + s, L, E, R, B): sixteen entries per sub-block, the first kind from 7210, the second from 7298.
constexpr auto kDuplexN = Build<160>([](int i) {
  const int k = i / 16;
  const LONG id = k < 5 ? 7210 + i : 7298 + (i - 80);
  return GridEntry(id, Turned(NupTurns(k % 5), (i >> 3) & 1));
});

// The colour of the back side: no picture where the side bit and the binding bit are both set (the binding
// edge hides the colour there), except at 32-up with the second kind of duplex, whose grid still shows it.
constexpr auto kDuplexColor1 = Build<16>([](int i) {
  if ((i & 3) == 3) return LayerChoice{};
  const int shown = i - i / 4;  // entries before this one that are not empty
  return GridEntry(7378 + shown, Turned(false, (i >> 2) & 1));
});
constexpr bool DuplexColorNEmpty(int i) { return (i & 5) == 5 && i / 16 != 9; }
// The first nineteen pictures are those of the N-up colour layer from 7136 on; the others are their own.
constexpr auto kDuplexColorN = Build<160>([](int i) {
  if (DuplexColorNEmpty(i)) return LayerChoice{};
  int shown = 0;
  for (int j = 0; j < i; ++j) shown += DuplexColorNEmpty(j) ? 0 : 1;
  const LONG id = shown < 19 ? 7136 + shown : 7390 + (shown - 19);
  return GridEntry(id, Turned(NupTurns((i / 16) % 5), (i >> 3) & 1));
});

// (2d + sheet direction - 1, E)
constexpr std::array<LayerChoice, 8> kDuplexEdge = {Entry(7495, 156, 7), Entry(7496, 95, 7),  Entry(7497, 79, 88),
                                                    Entry(7498, 79, 27), Entry(7499, 87, 104), Entry(7500, 87, 15),
                                                    Entry(7501, 176, 19), Entry(7502, 87, 19)};

// 2a + sheet direction - 1; the corner staples of positions 11-15 share pictures with 3-8, and 19, 20, 23
// and 24 stand for no picture.
constexpr auto kStaple = Build<26>([](int i) {
  constexpr LONG kShared[26] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                7519, 7520, 7505, -1, -1, 7507, 7508, -1, -1, 7509};
  const int a = i / 2;
  const bool turned = (i & 1) != 0;
  const int x = (turned ? 89 : 97) + (a % 4) * 16;
  const int y = (turned ? 47 : 35) + (a / 4) * 14;
  if (i < 16) return Entry(7503 + i, x, y);
  if (kShared[i] < 0) return LayerChoice{};
  return Entry(kShared[i], x, y);
});

// 6p + 2 (setting 445) + sheet direction - 1: the same twelve pictures on both sides of the sheet.
constexpr auto kPunch = Build<24>([](int i) {
  constexpr int kSideX[4] = {98, 130, 163, 130};
  constexpr int kSideY[4] = {50, 20, 50, 100};
  const int p = i / 6;
  const bool turned = (i & 1) != 0;
  return Entry(7521 + i % 12, kSideX[p] - (turned ? 8 : 0), kSideY[p] + (turned ? 12 : 0));
});

constexpr std::array<LayerChoice, 4> kBookletBase = {Entry(7533, 135, 42), Entry(7534, 79, 42), Entry(7535, 114, 64),
                                                     Entry(7536, 114, 3)};
constexpr std::array<LayerChoice, 4> kJoint = {Entry(7537, 133, 65), Entry(7538, 132, 65), Entry(7539, 138, 62),
                                               Entry(7540, 137, 56)};
constexpr std::array<LayerChoice, 4> kJointPosition = {Entry(7537, 98, 36), Entry(7538, 167, 36),
                                                       Entry(7539, 108, 27), Entry(7540, 108, 91)};

// (n, T, S): the booklet sheet, and in the print build the sheet of the N-up booklet.
constexpr std::array<LayerChoice, 4> kSheetPlaces = {Entry(0, 100, 13), Entry(0, 114, 13), Entry(0, 85, 29),
                                                     Entry(0, 85, 38)};
constexpr auto kBookletSheet = Build<8>([](int i) {
  return Entry(7541 + i, kSheetPlaces[i % 4].x, kSheetPlaces[i % 4].y);
});

// (m, T', S, B): the fax build has the first eight, whose pictures lie on the binding edge only.
constexpr std::array<LayerChoice, 4> kBindingPlaces = {Entry(0, 104, 22), Entry(0, 139, 22), Entry(0, 90, 34),
                                                       Entry(0, 94, 64)};
constexpr auto kBookletBinding = Build<32>([](int i) {
  const LayerChoice& place = kBindingPlaces[(i % 8) / 2];
  if (i < 8) return (i & 1) != 0 ? Entry(7549 + i / 2, place.x, place.y) : LayerChoice{};
  return Entry(7553 + (i - 8), place.x, place.y);
});

constexpr std::array<LayerChoice, 8> kColorPlaces = {Entry(0, 104, 22), Entry(0, 104, 56), Entry(0, 139, 22),
                                                     Entry(0, 139, 56), Entry(0, 104, 34), Entry(0, 93, 56),
                                                     Entry(0, 94, 64), Entry(0, 105, 86)};
constexpr auto kBookletColor = Build<32>([](int i) {
  return Entry(7657 + i, kColorPlaces[i % 8].x, kColorPlaces[i % 8].y);
});

// (0, T', S, O, B) of 2-, 4- and 8-up booklets, on the page grid of the sheet.
template <size_t N>
constexpr std::array<LayerChoice, N> BookletOrder(LONG first)
{
  return Build<N>([first](int i) {
    const LayerChoice& place = kSheetPlaces[i / static_cast<int>(N / 4)];
    return Entry(first + i, place.x + 4, place.y + 6);
  });
}
constexpr auto kBookletOrder2 = BookletOrder<16>(7577);
constexpr auto kBookletOrder4 = BookletOrder<32>(7593);
constexpr auto kBookletOrder8 = BookletOrder<32>(7625);

// (c, L, G, B)
constexpr auto kPoster = Build<32>([](int i) {
  return (i & 8) == 0 ? Entry(7689 + i, 93, 14) : Entry(7689 + i, 86, 28);
});
constexpr std::array<LayerChoice, 4> kPosterStrip = {Entry(7721, 93, 14), Entry(7722, 93, 14), Entry(7723, 86, 28),
                                                     Entry(7724, 86, 28)};
// (0, L, G)
constexpr auto kPoster1285 = Build<8>([](int i) { return i < 4 ? Entry(7725 + i, 94, 15) : Entry(7725 + i, 87, 29); });

// The summary icons, each in its 32-pixel square (column n / 4, row n mod 4, 34 pixels between columns).
constexpr auto kSummaryOrientation = Build<8>([](int i) { return Entry(7856 + i, 2, 0); });
constexpr std::array<LayerChoice, 2> kSummaryCollate = {Entry(7864, 2, 32), Entry(7865, 2, 32)};
constexpr auto kSummaryFinishing = Build<18>([](int i) { return i == 0 ? LayerChoice{} : Entry(7872 + i, 2, 64); });
constexpr auto kSummaryFinishingEx = Build<72>([](int i) { return i == 0 ? LayerChoice{} : Entry(7872 + i, 2, 64); });
constexpr auto kSummaryStamp = Build<8>([](int i) { return i == 0 ? LayerChoice{} : Entry(7865 + i, 2, 96); });
constexpr std::array<LayerChoice, 2> kSummaryStaplePunch = {Entry(7944, 36, 0), Entry(7945, 36, 0)};
constexpr auto kSummary448 = Build<10>([](int i) { return i == 9 ? LayerChoice{} : Entry(7946 + i, 36, 32); });

// The fax build's booklet has four sheets, eight binding and eight colour entries.
#if defined(MIREL_BUILD_PRINT)
constexpr size_t kBookletSheetCount = 8;
constexpr size_t kBookletNupCount = 32;
#else
constexpr size_t kBookletSheetCount = 4;
constexpr size_t kBookletNupCount = 8;
#endif

struct BlockRow {
  PreviewBlock block;
  std::span<const LayerChoice> entries;
};
constexpr std::span<const LayerChoice> kNoEntries{};

constexpr BlockRow kBlocks[] = {
    {PreviewBlock::Sheet, kSheet},
    {PreviewBlock::Grid1, kGrid1},
    {PreviewBlock::Grid2, kGrid2},
    {PreviewBlock::Grid4To16, kGrid4To16},
    {PreviewBlock::Grid32, kGrid32},
    {PreviewBlock::Color1, kColor1},
    {PreviewBlock::ColorN, kColorN},
    {PreviewBlock::Order32, kOrder32},
    {PreviewBlock::Duplex1, kDuplex1},
    {PreviewBlock::DuplexN, kDuplexN},
    {PreviewBlock::DuplexColor1, kDuplexColor1},
    {PreviewBlock::DuplexColorN, kDuplexColorN},
    {PreviewBlock::DuplexEdge, kDuplexEdge},
    {PreviewBlock::Staple, kStaple},
    {PreviewBlock::Punch, kPunch},
    {PreviewBlock::BookletBase, kBookletBase},
    {PreviewBlock::Joint, kJoint},
    {PreviewBlock::BookletSheet, std::span<const LayerChoice>(kBookletSheet).first(kBookletSheetCount)},
    {PreviewBlock::BookletBinding, std::span<const LayerChoice>(kBookletBinding).first(kBookletNupCount)},
    {PreviewBlock::BookletColor, std::span<const LayerChoice>(kBookletColor).first(kBookletNupCount)},
#if defined(MIREL_BUILD_PRINT)
    {PreviewBlock::BookletOrder2, kBookletOrder2},
    {PreviewBlock::BookletOrder4, kBookletOrder4},
    {PreviewBlock::BookletOrder8, kBookletOrder8},
#else
    {PreviewBlock::BookletOrder2, kNoEntries},
    {PreviewBlock::BookletOrder4, kNoEntries},
    {PreviewBlock::BookletOrder8, kNoEntries},
#endif
    {PreviewBlock::JointPosition, kJointPosition},
    {PreviewBlock::Poster, kPoster},
    {PreviewBlock::PosterStrip, kPosterStrip},
    {PreviewBlock::Poster1285, kPoster1285},
    {PreviewBlock::SummaryOrientation, kSummaryOrientation},
    {PreviewBlock::SummaryCollate, kSummaryCollate},
    {PreviewBlock::SummaryFinishing, kSummaryFinishing},
    {PreviewBlock::SummaryFinishingEx, kSummaryFinishingEx},
    {PreviewBlock::SummaryStamp, kSummaryStamp},
    {PreviewBlock::SummaryStaplePunch, kSummaryStaplePunch},
    {PreviewBlock::Summary448, kSummary448},
};

// Lookup is by position: the rows follow the order of the block enumeration.
constexpr bool RowsInOrder()
{
  int i = 0;
  for (const BlockRow& row : kBlocks) {
    if (static_cast<int>(row.block) != i++) return false;
  }
  return i == static_cast<int>(PreviewBlock::Count);
}
static_assert(RowsInOrder());

constexpr int CountShown(std::span<const LayerChoice> block)
{
  int n = 0;
  for (const LayerChoice& entry : block) n += entry.bitmapId != 0 ? 1 : 0;
  return n;
}
static_assert(CountShown(kDuplexColor1) == 12 && CountShown(kDuplexColorN) == 124);
static_assert(kDuplexColorN[159].bitmapId == 7494 && kDuplexN[159].bitmapId == 7377);
static_assert(CountShown(kStaple) == 22 && kStaple[17].bitmapId == 7520);
static_assert(kSummaryFinishingEx[71].bitmapId == 7943 && kSummaryFinishing[17].bitmapId == 7889);
static_assert(kBookletBinding[31].bitmapId == 7576 && kBookletColor[31].bitmapId == 7688);

}  // namespace

std::span<const LayerChoice> pic_GetLayerBlock(PreviewBlock block)
{
  const int index = static_cast<int>(block);
  if (index < 0 || index >= static_cast<int>(PreviewBlock::Count)) return kNoEntries;
  return kBlocks[index].entries;
}
