// The escapes of DrvEscape beyond the dispatcher itself (declared with the other bodies): the application
// protocol's state and overrides for the job pipeline, the feature table, the image placement transform, and
// the blocks the escapes keep for a document.
#pragma once

#include <cstring>

#include "render/pipeline/esc_state.h"
#include "win/types.h"

struct RenderPdev;

// One row of the application feature table.
struct EscFeatureRow {
  WORD feature;
  WORD escape;
  DWORD minimumVersion;  // packed 0x01MMmmrr
  DWORD flags;
  DWORD valueA;
  DWORD valueB;
};
static_assert(sizeof(EscFeatureRow) == 20);

// The fixed value by which an application recognises this renderer (4209 sub-function 25989).
constexpr DWORD kEscIdentityValue = 0x4C52494D;
constexpr WORD kEscIdentitySubfunction = 25989;

// The application-escape state at PDEV enable: protocol off, version from the job's PDL version (the lowest
// when setting 1332 is 0), duplex unit and colour-override capability from the model, no overrides. 0, or -1
// for a null PDEV.
int esc_InitAppEscapeState(RenderPdev* pdev);

// The row of `feature` the PDEV offers, with the duplex and colour rules applied; 1 with *row filled, 0 when it
// is not available.
int esc_FindFeature(RenderPdev* pdev, WORD feature, EscFeatureRow* row);

// Placement transform of a passed-through image turned by `rotation` degrees (0, 90, 180 or 270): x scale =
// image width / destination width and y scale = image height / destination height when both destination sizes
// are given, else 1. 0, or -1 for another rotation.
int esc_RotationTransform(DWORD rotation, WORD imageWidth, WORD imageHeight, WORD destWidth, WORD destHeight,
                          FLOAT m[6]);

// At the start of a page group: restores values saved earlier, then saves dmDuplex, N-up, page order,
// orientation, setting 321, poster size and ColorMode and writes each override over its setting; with the
// colour override on ColorMode becomes 0. 0, or -1 when a setting could not be read or written.
int esc_ApplyOverrides(RenderPdev* pdev);
// Writes the saved values back and clears the mark (end of document, next apply). 0, or -1 when a write failed.
int esc_RestoreOverrides(RenderPdev* pdev);
// The page colour class the application's colour override gives (0 undecided, 1 monochrome, 2 colour): 1 with
// *colourClass set while the override is on, else 0.
int esc_OverrideColourClass(const RenderPdev* pdev, LONG* colourClass);

// Frees what the escapes kept for the document: the annotation record and its texts and the header table.
void esc_FreeDocumentBlocks(RenderPdev* pdev);

// ---- Inside the escape module ------------------------------------------------------------------------------

// Little-endian values of a payload at `bytes` (the caller has checked that they lie inside it).
inline DWORD esc_ReadU32(const BYTE* bytes)
{
  DWORD v = 0;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}
inline WORD esc_ReadU16(const BYTE* bytes)
{
  WORD v = 0;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// The private codes; `query` answers QUERYESCSUPPORT without touching the PDEV. Results as DrvEscape answers.
LONG esc_PrivateEscape(RenderPdev* pdev, ULONG code, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out);
int esc_IsPrivateCode(ULONG code);
// The standard and application codes: the call, and the QUERYESCSUPPORT answer (-2 when not one of them).
LONG esc_AppEscape(RenderPdev* pdev, ULONG code, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out);
LONG esc_AppQuery(RenderPdev* pdev, ULONG code);
// 4210: one chunk of a passed-through image.
LONG esc_ImageChunk(RenderPdev* pdev, ULONG inSize, const BYTE* in);
// The overlay and annotation codes.
LONG esc_OverlayQuery(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out);
LONG esc_StampBracket(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out);
LONG esc_AnnotationBracket(RenderPdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out);
LONG esc_OverlayOrigin(RenderPdev* pdev, ULONG inSize, const BYTE* in);
LONG esc_GetAnnotation(RenderPdev* pdev, ULONG outSize, BYTE* out);
LONG esc_SetAnnotation(RenderPdev* pdev, ULONG inSize, const BYTE* in);
// Replaces the bytes of a blob slot with a zero-filled copy of `length` bytes on the PDEV heap; 1, or -1 with
// the slot emptied when memory runs out.
LONG esc_StoreBlob(RenderPdev* pdev, DWORD* slotLength, BYTE** slotBytes, const BYTE* bytes, DWORD length);
// 1 while the escape lock refuses the lockable setters.
int esc_IsLocked(const RenderPdev* pdev);
