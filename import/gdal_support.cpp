#include "import/gdal_support.h"

#include <cpl_conv.h>
#include <cpl_error.h>

#include <mutex>

namespace vm {

namespace {
// GDAL's block cache for the conversion: enough for the strips of rows and the tiles one
// strip crosses in a picture 65000 pixels wide.
constexpr GIntBig GDAL_CACHE_BYTES = 64ll * 1024 * 1024;
}  // namespace

void PrepareGdal() {
  static std::once_flag once;
  std::call_once(once, [] {
    GDALAllRegister();
    if (GDALGetCacheMax64() > GDAL_CACHE_BYTES) GDALSetCacheMax64(GDAL_CACHE_BYTES);
  });
}

GdalQuietErrors::GdalQuietErrors() {
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
}

GdalQuietErrors::~GdalQuietErrors() { CPLPopErrorHandler(); }

std::string GdalQuietErrors::LastMessage() const {
  const char* message = CPLGetLastErrorMsg();
  return message != nullptr ? message : "";
}

GdalDataset OpenRaster(const std::string& path) {
  PrepareGdal();
  return GdalDataset(static_cast<GDALDatasetH>(
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
}

}  // namespace vm

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer builds: GDAL (a system library, not built with the sanitizers) takes its own
// mutexes in orders, and hands data between its threads in ways, that ThreadSanitizer cannot
// follow (its drivers' registration alone reports a lock-order inversion between two of its
// mutexes). Weak, so that a program naming reports of its own (the Qt tests) keeps its list,
// which then names GDAL too. Races in our own code are still reported.
extern "C" __attribute__((weak)) const char* __tsan_default_suppressions() {
  return "called_from_lib:libgdal.so\n"
         "deadlock:libgdal.so\n";
}
#endif
