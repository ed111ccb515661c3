// The document's image store: the image temp stream the compressors overflow into, and the queue of images
// held back (pixels in movable global memory, unlocked while queued) until the queue is flushed.
#pragma once

#include <cstddef>

#include "render/draw/cmp_jpeg.h"
#include "render/draw/img_sink.h"
#include "render/draw/path_clip.h"
#include "render/pipeline/work_file.h"
#include "win/ddi.h"
#include "win/types.h"

struct RenderPdev;

// ---- Records ------------------------------------------------------------------------------------------------

// The compressors' overflow file and the compression the document prefers (setting 330: 1 lossless, 2 JPEG,
// anything else none; always none in plug-in mode).
struct ImageTempStream {
  WorkFile file;
  BYTE preferredCompression;
  JpegMemory jpegMemory;  // the JPEG coder's coefficients, kept for the document's next picture
  BYTE* sourceBand;       // rows converted for the JPEG coder, kept for the document's next picture
  std::size_t sourceBandBytes;
};

// The enhancement grouping's state, read and written whole by the colour unit.
struct ImageGroupDescriptor {
  WORD tag;
  WORD bitsPerPixel;
  LONG matchWidth;
  LONG matchHeight;
  LONG groupWidth;
  LONG groupHeight;
};
static_assert(sizeof(ImageGroupDescriptor) == 20);

struct QueuedImage;

struct ImageQueue {
  ImageGroupDescriptor group;
  DWORD count;
  QueuedImage* first;  // drawing order
  QueuedImage* last;
};
static_assert(sizeof(void*) != 8 || sizeof(ImageQueue) == 40);
static_assert(offsetof(ImageQueue, count) == 20 && offsetof(ImageQueue, first) == 24);

// Where a queued image goes and the clip it was drawn with; a complex clip keeps a copy of its path.
struct ImageGeometry {
  RECTL target;        // as passed (an inverted rectangle mirrors)
  CLIPOBJ clip;        // the clip object's first 24 bytes
  PathCopyEntry* clipPath;  // stored path copy on the global heap (complex clips only); owned by the record
  DWORD clipPathBytes;
  DWORD clipPathCount;      // subpaths of the copy
};
static_assert(sizeof(void*) != 8 || sizeof(ImageGeometry) == 56);
static_assert(offsetof(ImageGeometry, clip) == 16 && offsetof(ImageGeometry, clipPath) == 40);

#pragma pack(push, 1)
// The image operator's header as the image writer fills it; all zero before filling.
struct ImageHeader {
  FLOAT x;                // origin in device units: target left and top (after rotation: left and bottom)
  FLOAT y;
  FLOAT transform[6];     // image-to-device matrix
  WORD width;             // pixels of the data after reduction and rotation
  WORD height;
  BYTE maskFlag;          // 2: a mask plane follows the header, else 1
  BYTE reserved;
  DWORD maskBytes;        // ((width + 7) / 8) x height with a mask
  BYTE sourceFlag;        // 2: image data follows, else 1
  BYTE colourKind;        // 4 RGB, 3 grey, 11 RGB palette, 10 grey palette, 5 JPEG
  BYTE paletteEntryBits;  // 8 for the palette kinds
  WORD paletteCount;
  WORD paletteBytes;      // 3 x count for kind 11, count for kind 10
  BYTE* palette;          // owned by the writer of the header
  BYTE format;            // always 1
  BYTE bitsPerComponent;  // 1, 4 or 8
  BYTE compression;       // 1 none, 8 lossless, 4 JPEG, 7 or 6 the outside 1-bit coder
  DWORD dataBytes;        // after compression
  BYTE tail[2];           // stays 0
};
// A one-bit mask painted with the current colour.
struct MonoMaskHeader {
  FLOAT x;
  FLOAT y;
  WORD width;
  WORD height;
  BYTE polarity;
  FLOAT transform[6];
  DWORD dataBytes;  // ((width + 7) / 8) x height
};
#pragma pack(pop)
static_assert(sizeof(void*) != 8 || sizeof(ImageHeader) == 66);
static_assert(offsetof(ImageHeader, width) == 32 && offsetof(ImageHeader, maskBytes) == 38);
static_assert(offsetof(ImageHeader, sourceFlag) == 42 && offsetof(ImageHeader, palette) == 49);
static_assert(sizeof(MonoMaskHeader) == 41 && offsetof(MonoMaskHeader, transform) == 13);

// One queued image: zero-initialised fixed memory, in a doubly linked list.
struct QueuedImage {
  QueuedImage* next;
  ImageGeometry geometry;
  ImageHeader header;
  HGLOBAL pixels;      // movable global memory, owned by the record
  BYTE* lockedPixels;  // while locked; null while unlocked
  QueuedImage* previous;
};
static_assert(sizeof(void*) != 8 || sizeof(QueuedImage) == 160);
static_assert(sizeof(void*) != 8 || (offsetof(QueuedImage, header) == 64 && offsetof(QueuedImage, pixels) == 136));

// ---- Store ----------------------------------------------------------------------------------------------------

constexpr int kImgOk = 0;
constexpr int kImgFailed = -1;
constexpr int kImgNoMemory = -2;

// Creates the document's temp stream (its file is made on first use by a compressor) and queue.
// `compressionSetting` is setting 330, or 0 in plug-in mode. 0; -1 bad arguments or work-file failure; -2 no
// memory (both outputs cleared).
[[nodiscard]] int img_CreateImageStore(ImageTempStream** stream, ImageQueue** queue, LONG compressionSetting,
                                       HMODULE resourceModule);
// Deletes the temp file when one was made and frees both (queued images included). -1 for null pointers.
int img_FreeImageStore(ImageTempStream** stream, ImageQueue** queue);
// The compressors' view of the temp stream.
ImageTempStore img_TempStore(ImageTempStream* stream);

// ---- Queue primitives (0 ok, -1 bad arguments unless said otherwise) --------------------------------------------

constexpr DWORD kImgRemoveClip = 1;
constexpr DWORD kImgRemoveData = 2;

[[nodiscard]] int img_CreateQueue(ImageQueue** queue);
// Appends a zeroed record at the end; -2 without memory.
[[nodiscard]] int img_AppendRecord(ImageQueue* queue, QueuedImage** record);
// Removes the first or the last record (no other); the flags free its clip copy and its pixels.
int img_RemoveRecord(ImageQueue* queue, QueuedImage* record, DWORD flags);
// 1 when the queue is empty.
int img_PeekFirst(const ImageQueue* queue, QueuedImage** record);
int img_PeekLast(const ImageQueue* queue, QueuedImage** record);
// 1 at the end.
int img_NextRecord(const QueuedImage* record, QueuedImage** next);
int img_GetGeometry(const QueuedImage* record, ImageGeometry* out);
int img_SetGeometry(QueuedImage* record, const ImageGeometry* in);
int img_GetHeader(const QueuedImage* record, ImageHeader* out);
int img_SetHeader(QueuedImage* record, const ImageHeader* in);
int img_GetGroupDescriptor(const ImageQueue* queue, ImageGroupDescriptor* out);
int img_SetGroupDescriptor(ImageQueue* queue, const ImageGroupDescriptor* in);
// Locks once and keeps the pointer.
int img_LockPixels(QueuedImage* record, BYTE** pixels);
// Ends that lock: queued pixels stay unlocked between the passes that work on them.
void img_UnlockPixels(QueuedImage* record);
// Takes the pixel block over, unlocked (the caller's lock is released).
int img_AttachPixels(QueuedImage* record, HGLOBAL pixels);
// Removes every record with its clip copy and pixels.
int img_EmptyQueue(ImageQueue* queue);
// Empties the queue and frees the head; clears the pointer.
int img_FreeQueue(ImageQueue** queue);

// Queues an image: the clip (no clip object: failure; trivial and rectangle clips by their 24 bytes, complex
// ones with a copy of their path), target and header, and the pixels. 0: queued, `*pixels` and `*handle`
// cleared (the queue owns them); -1 failure; -2 no memory for a record. On failure the pixels stay the
// caller's.
[[nodiscard]] int img_QueueImage(ImageQueue* queue, CLIPOBJ* clip, const RECTL* target, const ImageHeader* header,
                                 BYTE** pixels, HGLOBAL* handle);

// ---- Flush ----------------------------------------------------------------------------------------------------

// Group-end flags of a flush.
constexpr int IMG_FLUSH_GROUP_END = 1;
constexpr int IMG_FLUSH_FORCED = 0;  // forced by a memory shortage

// Runs the enhancement passes over the queue, then writes it. 0 ok; -1 with the queue emptied (its images are
// lost).
[[nodiscard]] int img_FlushImageQueue(RenderPdev* pdev, int groupEnd);
// Writes the queued images in order, removing each one written. 1 all written; 0 a failure (the rest stays).
int img_WriteQueuedImages(RenderPdev* pdev);
