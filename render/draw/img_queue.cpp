// The document's image store: temp stream, image queue and its flush.
#include "render/draw/img_queue.h"

#include <cstring>

#include "render/draw/cmd_context.h"
#include "render/draw/cmp_compress.h"
#include "render/draw/clr_process.h"
#include "render/draw/img_output.h"
#include "render/draw/img_workfile_store.h"
#include "render/pipeline/render_pdev.h"
#include "win/windows.h"

namespace {

// These are the values of the compression setting that img_CreateImageStore understands; any other
// value gives a stream that prefers no compression.
constexpr LONG kSettingCompressionLossless = 1;
constexpr LONG kSettingCompressionJpeg = 2;

// GPTR memory is fixed and zero-filled, so the result is a usable pointer that GlobalFree takes as
// it is. No constructor runs, so T must be valid with all its bytes zero. Null when memory runs
// out.
template <typename T>
T* AllocZeroed()
{
  return static_cast<T*>(GlobalAlloc(GPTR, sizeof(T)));
}

// Releases only the parts named in `flags` and leaves the record itself alone. Each pointer is
// cleared after its release, so a second call with the same flags does nothing.
void FreeRecordParts(QueuedImage* record, DWORD flags)
{
  if ((flags & kImgRemoveClip) != 0 && record->geometry.clipPath != nullptr) {
    GlobalFree(record->geometry.clipPath);
    record->geometry.clipPath = nullptr;
  }
  if ((flags & kImgRemoveData) != 0 && record->pixels != nullptr) {
    // A null lockedPixels means that no lock is held, so the unlock happens only when
    // img_LockPixels took one.
    if (record->lockedPixels != nullptr) GlobalUnlock(record->pixels);
    GlobalFree(record->pixels);
    record->pixels = nullptr;
    record->lockedPixels = nullptr;
  }
}

// Compresses a queued image. A read-back failure of the temp stream overwrites the data half way, so the
// coder works on a copy and the image keeps its raw pixels then; without memory for a copy it goes raw.
int CompressQueued(RenderPdev* pdev, ImageHeader* header, BYTE** data, HGLOBAL* copy)
{
  // Without a temp stream the store stays zeroed; the test after the request then returns before
  // anything uses it.
  ImageTempStore store{};
  BYTE preferred = kCompressionNone;
  if (pdev->imageTemp != nullptr) {
    store = img_TempStore(pdev->imageTemp);
    preferred = pdev->imageTemp->preferredCompression;
  }
  // The request points at these local copies, so whatever the coder changes reaches the header
  // only after it succeeds.
  BYTE compression = header->compression;
  BYTE kind = header->colourKind;
  DWORD bytes = header->dataBytes;
  const CompressionRequest probe{1, 24, header->width, header->height, &compression, preferred, &kind, &bytes,
                                 &store, kRasterOpKindRop3, kRop3SourceCopy, nullptr, 0, 0, 0,
                                 pdev->imageCompression};
  BYTE id = kCompressionNone;
  // The choice is made on the raw pixels before a copy exists, so an image that stays raw costs no
  // allocation.
  if (pdev->imageTemp == nullptr || cmp_ChooseCompression(&probe, *data, &id) == 1) return kCmpNotCompressed;
  *copy = GlobalAlloc(GMEM_FIXED, header->dataBytes);
  if (*copy == nullptr) return kCmpNotCompressed;
  // GMEM_FIXED memory needs no lock: the handle is the address. The caller frees `*copy` whatever
  // the result, because `*data` may point into it until the image is written.
  BYTE* work = static_cast<BYTE*>(*copy);
  std::memcpy(work, *data, header->dataBytes);
  const int result = cmp_CompressImage(&probe, work);
  // Header and data change together. On any other result both still describe the raw pixels, and
  // the image can be written from them.
  if (result == kCmpCompressed) {
    header->compression = compression;
    header->colourKind = kind;
    header->dataBytes = bytes;
    *data = work;
  }
  return result;
}

}  // namespace

// ---- Store ----------------------------------------------------------------------------------------------------

int img_CreateImageStore(ImageTempStream** stream, ImageQueue** queue, LONG compressionSetting,
                         HMODULE resourceModule)
{
  // Both results are cleared before anything that can fail, so the caller finds null pointers
  // after any later error.
  if (stream == nullptr || queue == nullptr) return kImgFailed;
  *stream = nullptr;
  *queue = nullptr;
  auto* s = AllocZeroed<ImageTempStream>();
  if (s == nullptr) return kImgNoMemory;
  if (out_InitWorkFile(&s->file, 0, resourceModule) != 0) {
    GlobalFree(s);
    return kImgFailed;
  }
  // Setting 1 gives lossless, 2 gives JPEG, and for example 0 or 3 gives none.
  s->preferredCompression = compressionSetting == kSettingCompressionLossless ? kCompressionLossless
                            : compressionSetting == kSettingCompressionJpeg   ? kCompressionJpeg
                                                                              : kCompressionNone;
  if (img_CreateQueue(queue) != 0) {
    GlobalFree(s);
    return kImgNoMemory;
  }
  *stream = s;
  return kImgOk;
}

// Releases everything even when the work file can't be deleted; that failure only shows in the
// result. A queue that is already null doesn't count as a failure.
int img_FreeImageStore(ImageTempStream** stream, ImageQueue** queue)
{
  if (stream == nullptr || queue == nullptr) return kImgFailed;
  int result = kImgOk;
  if (*stream != nullptr) {
    // An empty name means there is no file to delete.
    if ((*stream)->file.name[0] != 0 && out_DeleteWorkFile(&(*stream)->file) != 0) result = kImgFailed;
    cmp_FreeJpegMemory(&(*stream)->jpegMemory);
    if ((*stream)->sourceBand != nullptr) GlobalFree((*stream)->sourceBand);
    GlobalFree(*stream);
    *stream = nullptr;
  }
  (void)img_FreeQueue(queue);
  return result;
}

// The store is returned by value but points into the stream, so it must not outlive it. The JPEG
// memory belongs to the stream and is kept from one image to the next until img_FreeImageStore.
ImageTempStore img_TempStore(ImageTempStream* stream)
{
  ImageTempStore store = img_WorkFileStore(&stream->file);
  store.jpegMemory = &stream->jpegMemory;
  return store;
}

// ---- Queue primitives -------------------------------------------------------------------------------------------

int img_CreateQueue(ImageQueue** queue)
{
  if (queue == nullptr) return kImgFailed;
  *queue = AllocZeroed<ImageQueue>();
  return *queue != nullptr ? kImgOk : kImgNoMemory;
}

// Links a zeroed record in at the end; the queue owns it from then on. Without memory `*record` is
// null and the queue is unchanged.
int img_AppendRecord(ImageQueue* queue, QueuedImage** record)
{
  if (queue == nullptr || record == nullptr) return kImgFailed;
  auto* r = AllocZeroed<QueuedImage>();
  *record = r;
  if (r == nullptr) return kImgNoMemory;
  r->previous = queue->last;
  // In an empty queue the new record becomes both first and last.
  if (queue->last != nullptr) queue->last->next = r;
  else queue->first = r;
  queue->last = r;
  queue->count += 1;
  return kImgOk;
}

// Takes out a record at either end; one in the middle is refused. Parts not named in `flags` are
// not freed, so the caller must have taken their pointers beforehand, as the record itself is gone
// afterwards.
int img_RemoveRecord(ImageQueue* queue, QueuedImage* record, DWORD flags)
{
  if (queue == nullptr || record == nullptr || (record != queue->first && record != queue->last)) return kImgFailed;
  // When the only record goes, neither neighbour exists and both ends of the queue become null.
  if (record->previous != nullptr) record->previous->next = record->next;
  else queue->first = record->next;
  if (record->next != nullptr) record->next->previous = record->previous;
  else queue->last = record->previous;
  queue->count -= 1;
  FreeRecordParts(record, flags);
  GlobalFree(record);
  return kImgOk;
}

// Gives 1 and a null record for an empty queue, which ends a loop that runs while the result is
// kImgOk. The record stays in the queue.
int img_PeekFirst(const ImageQueue* queue, QueuedImage** record)
{
  if (queue == nullptr || record == nullptr) return kImgFailed;
  *record = queue->first;
  return queue->first == nullptr ? 1 : kImgOk;
}

int img_PeekLast(const ImageQueue* queue, QueuedImage** record)
{
  if (queue == nullptr || record == nullptr) return kImgFailed;
  *record = queue->last;
  return queue->last == nullptr ? 1 : kImgOk;
}

// Gives 1 and null after the last record. Call it before removing `record`, since removal frees
// the link it reads.
int img_NextRecord(const QueuedImage* record, QueuedImage** next)
{
  if (record == nullptr || next == nullptr) return kImgFailed;
  *next = record->next;
  return record->next == nullptr ? 1 : kImgOk;
}

// The copy shares the clipPath pointer with the record, which still owns it, so the caller must
// not free it.
int img_GetGeometry(const QueuedImage* record, ImageGeometry* out)
{
  if (record == nullptr || out == nullptr) return kImgFailed;
  std::memcpy(out, &record->geometry, sizeof *out);
  return kImgOk;
}

// The record takes over clipPath and frees it on removal. A path it held before is not freed here.
int img_SetGeometry(QueuedImage* record, const ImageGeometry* in)
{
  if (record == nullptr || in == nullptr) return kImgFailed;
  std::memcpy(&record->geometry, in, sizeof *in);
  return kImgOk;
}

// Hands out a copy, so a caller can change size or compression without touching the queued header.
int img_GetHeader(const QueuedImage* record, ImageHeader* out)
{
  if (record == nullptr || out == nullptr) return kImgFailed;
  std::memcpy(out, &record->header, sizeof *out);
  return kImgOk;
}

int img_SetHeader(QueuedImage* record, const ImageHeader* in)
{
  if (record == nullptr || in == nullptr) return kImgFailed;
  std::memcpy(&record->header, in, sizeof *in);
  return kImgOk;
}

int img_GetGroupDescriptor(const ImageQueue* queue, ImageGroupDescriptor* out)
{
  if (queue == nullptr || out == nullptr) return kImgFailed;
  *out = queue->group;
  return kImgOk;
}

int img_SetGroupDescriptor(ImageQueue* queue, const ImageGroupDescriptor* in)
{
  if (queue == nullptr || in == nullptr) return kImgFailed;
  queue->group = *in;
  return kImgOk;
}

// Locks at most once: a repeated call returns the stored address without raising the lock count,
// so one img_UnlockPixels is enough.
int img_LockPixels(QueuedImage* record, BYTE** pixels)
{
  if (record == nullptr || pixels == nullptr || record->pixels == nullptr) return kImgFailed;
  if (record->lockedPixels == nullptr) record->lockedPixels = static_cast<BYTE*>(GlobalLock(record->pixels));
  *pixels = record->lockedPixels;
  return record->lockedPixels != nullptr ? kImgOk : kImgFailed;
}

void img_UnlockPixels(QueuedImage* record)
{
  if (record != nullptr && record->lockedPixels != nullptr) {
    GlobalUnlock(record->pixels);
    record->lockedPixels = nullptr;
  }
}

// The record takes over the handle. GlobalUnlock returns nonzero while locks remain, so with two
// locks the loop calls it twice and ends at zero.
int img_AttachPixels(QueuedImage* record, HGLOBAL pixels)
{
  if (record == nullptr || pixels == nullptr) return kImgFailed;
  // The caller's lock ends here: queued pixels stay unlocked until they are written.
  while (GlobalUnlock(pixels)) {
  }
  record->pixels = pixels;
  record->lockedPixels = nullptr;
  return kImgOk;
}

// Removes from the front until nothing is left, freeing each record with its clip path and pixels.
int img_EmptyQueue(ImageQueue* queue)
{
  if (queue == nullptr) return kImgFailed;
  while (queue->first != nullptr) (void)img_RemoveRecord(queue, queue->first, kImgRemoveClip | kImgRemoveData);
  return kImgOk;
}

int img_FreeQueue(ImageQueue** queue)
{
  if (queue == nullptr || *queue == nullptr) return kImgFailed;
  (void)img_EmptyQueue(*queue);
  GlobalFree(*queue);
  *queue = nullptr;
  return kImgOk;
}

// On success the queue owns the pixels and the caller's pointer and handle become null. On failure
// both are untouched and the caller must still free them.
int img_QueueImage(ImageQueue* queue, CLIPOBJ* clip, const RECTL* target, const ImageHeader* header, BYTE** pixels,
                   HGLOBAL* handle)
{
  if (queue == nullptr || clip == nullptr || target == nullptr || header == nullptr || pixels == nullptr ||
      handle == nullptr || *handle == nullptr) {
    return kImgFailed;
  }
  ImageGeometry geometry{};
  geometry.target = *target;
  // The clip object belongs to the drawing call in progress, so its fields are copied for use at
  // flush time.
  std::memcpy(&geometry.clip, clip, sizeof geometry.clip);
  if (clip->iDComplexity == DC_COMPLEX) {
    PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
    if (path == nullptr) return kImgFailed;
    PathCopy copy{};
    const int copied = path_CopyClipPath(path, &copy);
    // The path from CLIPOBJ_ppoGetPath must be deleted by the driver; doing so before the result
    // is tested covers both outcomes.
    EngDeletePath(path);
    if (copied == 0) return kImgFailed;
    geometry.clipPath = copy.entries;
    geometry.clipPathBytes = copy.byteLength;
    geometry.clipPathCount = copy.subpathCount;
  } else if (clip->iDComplexity != DC_TRIVIAL && clip->iDComplexity != DC_RECT) {
    return kImgFailed;
  }
  QueuedImage* record = nullptr;
  const int appended = img_AppendRecord(queue, &record);
  if (appended != kImgOk) {
    // No record exists yet to own the copied path, so it is released here.
    if (geometry.clipPath != nullptr) GlobalFree(geometry.clipPath);
    return appended;
  }
  (void)img_SetGeometry(record, &geometry);
  (void)img_SetHeader(record, header);
  (void)img_AttachPixels(record, *handle);
  *pixels = nullptr;
  *handle = nullptr;
  return kImgOk;
}

// ---- Flush ----------------------------------------------------------------------------------------------------

int img_FlushImageQueue(RenderPdev* pdev, int groupEnd)
{
  if (pdev == nullptr) return kImgFailed;
  ImageQueue* queue = pdev->imageQueue;
  if (queue == nullptr) return kImgOk;
  // Colour processing reports success as 0 and the writer as 1. If the first fails, nothing is
  // written; after either failure the remaining records are dropped, so they can't appear in a
  // later flush.
  if (clr_ProcessQueuedImages(pdev->colour, queue, groupEnd) == 0 && img_WriteQueuedImages(pdev) == 1) {
    return kImgOk;
  }
  (void)img_EmptyQueue(queue);
  return kImgFailed;
}

// Writes from the front and removes each record only after it has been emitted. On failure the
// current record and those behind it stay queued, and img_FlushImageQueue empties them.
int img_WriteQueuedImages(RenderPdev* pdev)
{
  if (pdev == nullptr) return 0;
  ImageQueue* queue = pdev->imageQueue;
  if (queue == nullptr) return 1;
  bool compressionFailed = false;
  QueuedImage* record = nullptr;
  while (img_PeekFirst(queue, &record) == kImgOk) {
    ImageGeometry geometry{};
    ImageHeader header{};
    BYTE* pixels = nullptr;
    (void)img_GetGeometry(record, &geometry);
    (void)img_GetHeader(record, &header);
    if (pdev->commands == nullptr || img_LockPixels(record, &pixels) != kImgOk) return 0;
    const RECTL bounds = path_NormaliseRect(geometry.target);
    // Only borrows the record's path, which is freed when the record is removed.
    const PathCopy stored{geometry.clipPath, geometry.clipPathBytes, geometry.clipPathCount};
    if (pdl_SetRasterOp(pdev->commands, kRasterOpKindRop3, kRop3SourceCopy) != 0 ||
        path_SetClip(pdev, &geometry.clip, nullptr, &bounds, geometry.clipPath != nullptr ? &stored : nullptr) != 1) {
      img_UnlockPixels(record);
      return 0;
    }
    BYTE* data = pixels;
    HGLOBAL copy = nullptr;
    // Turning comes before compression because it changes the size in the header, from which the
    // compression request is built.
    if (!compressionFailed) {
      (void)img_RotateForPage(pdev, &header, 24, nullptr, &data);
      // A failed temp stream leaves this image raw and the rest of the flush uncompressed.
      if (CompressQueued(pdev, &header, &data, &copy) == kCmpTempStreamFailed) compressionFailed = true;
    }
    const int written = img_EmitImage(pdev->commands, &header, nullptr, data);
    // `data` may point into the copy, so it can be freed only after the image has been emitted.
    if (copy != nullptr) GlobalFree(copy);
    if (written != 0) {
      img_UnlockPixels(record);
      return 0;
    }
    (void)img_RemoveRecord(queue, record, kImgRemoveClip | kImgRemoveData);
  }
  return 1;
}
