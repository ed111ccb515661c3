// Compression ids of the image header and the result codes of the image compressors.
#pragma once

#include "win/types.h"

// Compression byte of the image header.
constexpr BYTE kCompressionNone = 1;
constexpr BYTE kCompressionJpeg = 4;
constexpr BYTE kCompressionOutsideMode2 = 6;
constexpr BYTE kCompressionOutsideMode1 = 7;
constexpr BYTE kCompressionLossless = 8;

// Colour kinds of the image header.
constexpr BYTE kColourGrey = 3;
constexpr BYTE kColourRgb = 4;
constexpr BYTE kColourJpeg = 5;
constexpr BYTE kColourGreyPalette = 10;
constexpr BYTE kColourRgbPalette = 11;

// What the compression entry answers its caller.
constexpr int kCmpCompressed = 0;
constexpr int kCmpNotCompressed = 1;
constexpr int kCmpTempStreamFailed = 0x1000;  // the caller fails the image
// What the compressors answer inside; 2-5 and 16 leave the image uncompressed.
constexpr int kCmpCoderFailed = 2;
constexpr int kCmpNotSmaller = 3;
constexpr int kCmpNoScratch = 4;
constexpr int kCmpStreamFailed = 5;
constexpr int kCmpReadBackFailed = 0x1005;  // carries the temp-stream bit
constexpr int kCmpBadArguments = 16;
