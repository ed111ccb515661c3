// Tests of the quarter-turn image rotation.
#include "render/draw/img_rotate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/image_samples.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

// Frees the RotateBuffer together with the pixels it holds; the out pointers handed to the tests
// point into it and must not be freed or used afterwards.
struct BufferDeleter {
  void operator()(RotateBuffer* b) const { img_FreeRotateBuffer(b); }
};
using Buffer = std::unique_ptr<RotateBuffer, BufferDeleter>;

TEST(ImageRotation, TurnsTheLastRowIntoTheFirstColumn)
{
  Buffer buffer(img_CreateRotateBuffer());
  ASSERT_NE(buffer, nullptr);
  // Width 2, height 3.
  const Bytes image = {'a', 'b',  //
                       'c', 'd',  //
                       'e', 'f'};
  BYTE* out = nullptr;
  // The result is 3 wide and 2 high. Its first column, read downwards, is the last source row e,
  // f, which makes the turn clockwise: rows "eca" and "fdb".
  ASSERT_EQ(img_RotateImage(buffer.get(), 2, 3, 2, 8, image.data(), 1, &out), 0);
  EXPECT_EQ(std::string(out, out + 6), "ecafdb");
}

TEST(ImageRotation, FourQuarterTurnsGiveTheOriginal)
{
  for (int bpp : {8, 16, 24, 32}) {
    SCOPED_TRACE(std::to_string(bpp) + " bits");
    Buffer buffer(img_CreateRotateBuffer());
    const DWORD bytes = static_cast<DWORD>(bpp / 8);
    // Unequal odd sides make a mix-up of width and height visible, which a square image could
    // hide.
    DWORD w = 67, h = 23;
    const Bytes original = image_samples::Make(image_samples::Kind::Noise, static_cast<int>(w), static_cast<int>(h),
                                               static_cast<int>(bytes));
    Bytes image = original;
    for (int turn = 0; turn < 4; ++turn) {
      BYTE* out = nullptr;
      ASSERT_EQ(img_RotateImage(buffer.get(), w, h, w * bytes, bpp, image.data(), 1, &out), 0);
      // The result is copied out before the next turn, because the buffer is reused and the next
      // call would otherwise read from the memory it writes to.
      image.assign(out, out + static_cast<size_t>(w) * h * bytes);
      // A quarter turn exchanges the sides, so the next call's row length must come from the new
      // width: 67 x 23 becomes 23 x 67.
      std::swap(w, h);
      if (turn == 0) {
        EXPECT_NE(image, original);
      }
    }
    EXPECT_EQ(image, original);
  }
}

TEST(ImageRotation, ReusesTheBufferAndClearsRowPadding)
{
  Buffer buffer(img_CreateRotateBuffer());
  // Fills the buffer with non-zero bytes, so that padding left unwritten by the smaller image
  // below would show up as 0xAB.
  const Bytes big(64 * 64, 0xAB);
  BYTE* out = nullptr;
  ASSERT_EQ(img_RotateImage(buffer.get(), 64, 64, 64, 8, big.data(), 1, &out), 0);
  BYTE* const first = out;
  // 3 x 3 with rows rounded up to 4 bytes: the fourth byte of each row must be cleared.
  const Bytes small = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_EQ(img_RotateImage(buffer.get(), 3, 3, 3, 8, small.data(), 4, &out), 0);
  // Twelve bytes fit in the 4096 already held, so the address stays the same.
  EXPECT_EQ(out, first);
  EXPECT_EQ(Bytes(out, out + 12), (Bytes{7, 4, 1, 0, 8, 5, 2, 0, 9, 6, 3, 0}));
}

TEST(ImageRotation, LeavesOtherImagesAlone)
{
  Buffer buffer(img_CreateRotateBuffer());
  const Bytes pixels(64, 1);
  BYTE* out = nullptr;
  struct Case {
    const char* name;
    DWORD w, h, rowBytes;
    int bpp;
    const BYTE* pixels;
  };
  // A result of 1 means not rotated, as opposed to 0 for success. The last size is 2 to the power
  // 34 bytes, which does not fit in 32 bits, so the cap has to be checked without a wrapped
  // product.
  const Case cases[] = {
      {"1 bit", 8, 8, 1, 1, pixels.data()},
      {"4 bits", 8, 8, 4, 4, pixels.data()},
      {"no pixels", 8, 8, 8, 8, nullptr},
      {"rows shorter than the width", 8, 8, 7, 8, pixels.data()},
      {"zero width", 0, 8, 8, 8, pixels.data()},
      // 65536 x 65536 x 4 bytes: far past the cap; nothing is read or allocated.
      {"size past the cap", 0x10000, 0x10000, 0x40000, 32, pixels.data()},
  };
  const SIZE_T live = plat_LiveGlobalBlocks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(img_RotateImage(buffer.get(), c.w, c.h, c.rowBytes, c.bpp, c.pixels, 1, &out), 1);
  }
  EXPECT_EQ(plat_LiveGlobalBlocks(), live);
  plat_FailAllocations(1);
  // This image is valid in itself. The buffer is still empty because no refused case allocated
  // anything, so the call has to allocate and meets the forced failure.
  EXPECT_EQ(img_RotateImage(buffer.get(), 8, 8, 8, 8, pixels.data(), 1, &out), 1) << "no memory";
  plat_FailAllocationsAfter(0, 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
