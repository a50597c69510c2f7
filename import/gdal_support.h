// What the picture conversion and the georeference reading share of GDAL: its drivers
// registered once, a raster opened and owned, and its error messages kept rather than
// printed.
#pragma once

#include <gdal.h>

#include <memory>
#include <string>

namespace vm {

struct GdalDatasetCloser {
  void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using GdalDataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, GdalDatasetCloser>;

// Registers GDAL's drivers (once per process) and bounds its block cache, so that a large
// picture read in strips holds a few megabytes of blocks, not a share of the machine's memory.
void PrepareGdal();

// While one lives, GDAL's errors on this thread are kept (LastMessage) instead of printed.
class GdalQuietErrors {
 public:
  GdalQuietErrors();
  ~GdalQuietErrors();
  GdalQuietErrors(const GdalQuietErrors&) = delete;
  GdalQuietErrors& operator=(const GdalQuietErrors&) = delete;
  // The last error GDAL reported on this thread since, empty when none.
  std::string LastMessage() const;
};

// Opens the raster at host path `path` read-only; null when GDAL cannot read it as one.
GdalDataset OpenRaster(const std::string& path);

}  // namespace vm
