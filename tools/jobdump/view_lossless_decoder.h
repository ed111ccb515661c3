// The job viewer's own decoder of the printer's lossless image data: runs from five reference positions and
// left-neighbour differences in one bit stream. Written from the format alone; it shares nothing with the
// renderer's coder, so that decoding the coder's output checks the coder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Decodes width x height pixels of bytesPerPixel (1, 3 or 4) into rows of width x bytesPerPixel bytes.
// Answers "" when the data decoded to its end code with every pixel set, else what went wrong (out stays
// partly filled).
std::string view_DecodeLossless(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                                std::uint32_t height, int bytesPerPixel, std::vector<std::uint8_t>& out);
