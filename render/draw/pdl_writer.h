// Byte writers of the page-description stream: big-endian integers, floats, the signed variable-length
// integer, raw bytes and the typed items of glyph records, all into a byte sink.
#pragma once

#include "win/types.h"

// The sink every writer and encoder writes into. write() takes `length` bytes and answers the count it took
// (length on success) or -1; the output stream's out_Write has this shape, so the stream plugs in directly:
//   PdlWriter w{[](void* s, DWORD n, const BYTE* b) { return out_Write(static_cast<OutputStream*>(s), n, b); },
//               stream};
using PdlWriteFn = int (*)(void* stream, DWORD length, const BYTE* bytes);
struct PdlWriter {
  PdlWriteFn write;
  void* stream;
};

// Every writer answers 0 when all its bytes were taken, -1 otherwise (also for a null writer).
[[nodiscard]] int pdl_PutU8(PdlWriter* w, DWORD value);
[[nodiscard]] int pdl_PutU16(PdlWriter* w, DWORD value);
[[nodiscard]] int pdl_PutU24(PdlWriter* w, DWORD value);
[[nodiscard]] int pdl_PutU32(PdlWriter* w, DWORD value);
[[nodiscard]] int pdl_PutFloat(PdlWriter* w, FLOAT value);
// Sign in bit 6 of the first byte, a 6-bit leading group, then 7-bit groups; bit 7 flags a following byte.
[[nodiscard]] int pdl_PutVarInt(PdlWriter* w, LONG value);
// Count 0 writes nothing and succeeds (the bytes may then be null).
[[nodiscard]] int pdl_PutBytes(PdlWriter* w, const BYTE* bytes, DWORD count);
// One glyph-record item: value points at a DWORD (integer types), a FLOAT (types 3 and 11) or the bytes of
// type 8 (count of them). -1 for an unknown type code or a null value, nothing written.
[[nodiscard]] int pdl_PutTypedItem(PdlWriter* w, DWORD type, const void* value, DWORD count);

// The bytes of the vint of value into out (at least 5 bytes); answers their count.
DWORD pdl_EncodeVarInt(LONG value, BYTE* out);
