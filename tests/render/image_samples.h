// Deterministic sample images for the image coder tests and benchmarks: packed rows, no padding.
#pragma once

#include <cstdint>
#include <vector>

namespace image_samples {

enum class Kind { Flat, Gradient, Noise, Photo };

inline const char* KindName(Kind k)
{
  switch (k) {
    case Kind::Flat:
      return "flat";
    case Kind::Gradient:
      return "gradient";
    case Kind::Noise:
      return "noise";
    default:
      return "photo";
  }
}

// A small linear congruential generator, so that every run sees the same "random" pixels.
struct Lcg {
  std::uint32_t state;
  std::uint8_t Next()
  {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(state >> 24);
  }
};

// `components` bytes per pixel (1, 3 or 4).
inline std::vector<std::uint8_t> Make(Kind kind, int width, int height, int components, std::uint32_t seed = 7)
{
  std::vector<std::uint8_t> p(static_cast<size_t>(width) * height * components);
  Lcg rng{seed};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        int v = 0;
        switch (kind) {
          case Kind::Flat:
            v = 0x5A + 40 * c;
            break;
          case Kind::Gradient:
            v = (x * 3 + y * 2 + c * 50) & 0xFF;
            break;
          case Kind::Noise:
            v = rng.Next();
            break;
          case Kind::Photo: {
            // Smooth shading, a few hard-edged flat patches and mild sensor noise.
            const bool patch = ((x / 23) + (y / 17)) % 5 == 0;
            const int noise = (rng.Next() % 7) - 3;
            v = patch ? 200 - 30 * c : ((x * 255) / (width > 1 ? width - 1 : 1) + y + c * 20 + noise);
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            break;
          }
        }
        p[(static_cast<size_t>(y) * width + x) * components + c] = static_cast<std::uint8_t>(v);
      }
    }
  }
  return p;
}

}  // namespace image_samples
