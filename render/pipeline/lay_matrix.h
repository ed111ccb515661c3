// Page transform matrices: six single-precision values acting on row vectors.
#pragma once

#include "win/types.h"

// x' = x a + y c + e, y' = x b + y d + f.
struct LayMatrix {
  FLOAT a;
  FLOAT b;
  FLOAT c;
  FLOAT d;
  FLOAT e;
  FLOAT f;
};
static_assert(sizeof(LayMatrix) == 24);

// The identity (1, 0, 0, 1, 0, 0).
void lay_Identity(LayMatrix* m);
// out = first x second: first applied, then second. out may alias either input.
void lay_Multiply(const LayMatrix* first, const LayMatrix* second, LayMatrix* out);
// Scales the linear part (a, c by sx; b, d by sy); the translation stays.
void lay_ScaleLinear(LayMatrix* m, FLOAT sx, FLOAT sy);
// Adds (x, y) passed through the linear part to the translation: translate(x, y) applied first.
void lay_Translate(LayMatrix* m, FLOAT x, FLOAT y);
// Negates c and d.
void lay_FlipY(LayMatrix* m);
void lay_CopyMatrix(LayMatrix* to, const LayMatrix* from);
// Builds (a, b, c, d, e, f).
LayMatrix lay_Make(FLOAT a, FLOAT b, FLOAT c, FLOAT d, FLOAT e, FLOAT f);
// Appends a matrix: m = m x next.
void lay_Append(LayMatrix* m, const LayMatrix& next);
// Maps a point through the matrix.
void lay_Apply(const LayMatrix* m, FLOAT x, FLOAT y, FLOAT* outX, FLOAT* outY);
