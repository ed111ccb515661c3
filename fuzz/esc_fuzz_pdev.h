// A PDEV for the escape fuzz targets: a tagged block on a heap of its own, a job open with a side in progress
// and a command context whose bytes are kept, so that every escape runs its whole path. Settings are not bound:
// every setting reads as missing, the PDEV's own state drives the escapes.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/draw/cmd_context.h"
#include "render/pipeline/esc_escape.h"
#include "render/pipeline/render_pdev.h"
#include "win/windows.h"

namespace escfuzz {

struct Sink {
  std::vector<BYTE> bytes;
  bool failed = false;
  static int Write(void* self, DWORD length, const BYTE* data)
  {
    auto* sink = static_cast<Sink*>(self);
    // Past a few images' worth the writes fail, as a full spooler's would.
    if (sink->bytes.size() + length > (64u << 20)) {
      sink->failed = true;
      return -1;
    }
    sink->bytes.insert(sink->bytes.end(), data, data + length);
    return static_cast<int>(length);
  }
};

class FuzzPdev {
 public:
  FuzzPdev()
  {
    block_ = static_cast<BYTE*>(std::calloc(1, kPdevBlockSize));
    if (block_ == nullptr) std::abort();
    pdev_ = reinterpret_cast<RenderPdev*>(block_);
    std::memcpy(block_, &kPdevTag, sizeof kPdevTag);
    std::memcpy(block_ + kPdevBlockSize - sizeof(DWORD), &kPdevTag, sizeof kPdevTag);
    pdev_->heap = HeapCreate(0, 0, 0);
    pdev_->printerData = printerData_.data();
    const CommandContextSettings cs{0x01020000, FALSE};
    const PdlWriter writer{&Sink::Write, &sink_};
    pdev_->commands = pdl_CreateCommandContext(&writer, 0, &cs);
    if (pdev_->heap == nullptr || pdev_->commands == nullptr) std::abort();
    pdev_->job.state = JOB_OPEN | JOB_PAGES_STARTED | JOB_SIDE_IN_PROGRESS | JOB_LOGICAL_PAGE_OPEN;
    pdev_->snapshot.nup = 1;
    pdev_->appEscape.protocolVersion = 0x01010701;
    for (WORD& o : pdev_->appEscape.overrides) o = 0xFFFF;
    surface_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
  }
  ~FuzzPdev()
  {
    esc_FreeDocumentBlocks(pdev_);
    (void)pdl_FreeCommandContext(pdev_->commands);
    HeapDestroy(pdev_->heap);
    std::free(block_);
  }
  FuzzPdev(const FuzzPdev&) = delete;
  FuzzPdev& operator=(const FuzzPdev&) = delete;

  RenderPdev* Pdev() { return pdev_; }
  SURFOBJ* Surface() { return &surface_; }
  const std::vector<BYTE>& Bytes() const { return sink_.bytes; }
  bool WriteFailed() const { return sink_.failed; }

 private:
  BYTE* block_ = nullptr;
  RenderPdev* pdev_ = nullptr;
  std::vector<BYTE> printerData_ = std::vector<BYTE>(kPrinterDataSize);
  Sink sink_;
  SURFOBJ surface_{};
};

}  // namespace escfuzz
