// Integer arithmetic calls of the Windows layer.
#pragma once

#include "win/types.h"

// number * numerator / denominator with a 64-bit intermediate, rounded to the nearest integer (halves away
// from zero). -1 when the denominator is 0 or the result does not fit in 32 bits.
WINBASEAPI int MulDiv(int number, int numerator, int denominator);
