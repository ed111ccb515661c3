// The job viewer: draws each physical page of a job file into an RGB raster, keeping a small graphics state
// over the operators that jobdump's reader gives. Fills have no anti-aliasing and every raster operation draws
// as a copy; what it cannot draw it names, once per page.
#pragma once

#include <string>
#include <vector>

#include "tools/jobdump/page_raster.h"

struct JobViewOptions {
  double dpi = 100;      // of the pictures
  double jobDpi = 600;   // of the job's device pixels, unless a PJL line names a RESOLUTION
  // Where the printable area, and so device pixel (0, 0), starts on the sheet, in millimetres from its top left.
  double offsetXMm = 0, offsetYMm = 0;
};

struct JobViewPage {
  PageRaster raster;
  std::vector<std::string> unknown;  // what the page held that the viewer could not draw, each once
};

// Draws every page from Ec to ED. 0 when the stream was whole; 1 when it was malformed (the pages drawn up to
// the fault are kept, *error names the offset and the reason).
int jobview_DrawJob(const std::vector<unsigned char>& data, const JobViewOptions& options,
                    std::vector<JobViewPage>& pages, std::string* error);
