// Page transform matrices: product, identity and the small edits the placement code makes.
#include "render/pipeline/lay_matrix.h"

// Composes and applies page matrices in place. lay_Append goes through lay_Multiply, while the
// scaling, translation and flip helpers change single fields directly.
void lay_Identity(LayMatrix* m)
{
  *m = LayMatrix{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
}

void lay_Multiply(const LayMatrix* first, const LayMatrix* second, LayMatrix* out)
{
  // Both inputs are copied before the first write, because lay_Append passes m as first and as
  // out; without the copies, b would be computed from the new a.
  const LayMatrix p = *first;
  const LayMatrix q = *second;
  // Every step rounds to single precision, as the values are held.
  out->a = p.a * q.a + p.b * q.c;
  out->b = p.a * q.b + p.b * q.d;
  out->c = p.c * q.a + p.d * q.c;
  out->d = p.c * q.b + p.d * q.d;
  out->e = p.e * q.a + p.f * q.c + q.e;
  out->f = p.e * q.b + p.f * q.d + q.f;
}

void lay_ScaleLinear(LayMatrix* m, FLOAT sx, FLOAT sy)
{
  m->a *= sx;
  m->c *= sx;
  m->b *= sy;
  m->d *= sy;
}

void lay_Translate(LayMatrix* m, FLOAT x, FLOAT y)
{
  // Only the linear part is read, so e and f can change in sequence: with a = 2, d = 3 and b = c =
  // 0, (10, 10) adds 20 and 30.
  m->e += x * m->a + y * m->c;
  m->f += x * m->b + y * m->d;
}

void lay_FlipY(LayMatrix* m)
{
  m->c = -m->c;
  m->d = -m->d;
}

void lay_CopyMatrix(LayMatrix* to, const LayMatrix* from)
{
  *to = *from;
}

LayMatrix lay_Make(FLOAT a, FLOAT b, FLOAT c, FLOAT d, FLOAT e, FLOAT f)
{
  return LayMatrix{a, b, c, d, e, f};
}

void lay_Append(LayMatrix* m, const LayMatrix& next)
{
  lay_Multiply(m, &next, m);
}

void lay_Apply(const LayMatrix* m, FLOAT x, FLOAT y, FLOAT* outX, FLOAT* outY)
{
  *outX = x * m->a + y * m->c + m->e;
  *outY = x * m->b + y * m->d + m->f;
}
