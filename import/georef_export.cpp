/*
 * Turns a map's three-point calibration into two georeference files beside its picture. The
 * reference points and a grid of computed positions go into one list that feeds both outputs: the
 * VRT carries the points as they are, while a least-squares affine fit condenses them into the six
 * numbers of the world file. The palette is read first, because the VRT repeats it, and nothing is
 * written until the fit has succeeded. The menu command runs this for the open map and shows the
 * outcome in a box.
 */
#include "import/georef_export.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/cooperation.h"
#include "core/state.h"
#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "geo/pixel_position.h"
#include "maps/bmp_header.h"
#include "maps/map_picture.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "platform/wide.h"

namespace vm {

namespace {

// GDAL's pixel coordinates start at the top-left corner of the top-left pixel; the program's
// whole numbers name pixel centres.
constexpr double PIXEL_CENTRE = 0.5;

// The column and row are whole numbers naming pixel centres; the half pixel GDAL wants is added
// only when the VRT is written. The info text goes into an XML attribute unescaped, so it must
// hold no markup characters.
struct ControlPoint {
  int32_t x = 0, y = 0;
  double longitude = 0, latitude = 0;
  std::string info;
};

// A dot counts only after the last slash: "/maps/a.b.bmp" gives "/maps/a.b", but "/maps.d/area"
// comes back unchanged.
std::string Stem(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Working byte by byte is enough for UTF-8 text, since every byte of a multi-byte character lies
// above the ASCII range of the four escaped ones.
std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// The BMP's palette, red, green and blue, as the picture reader finds it.
bool ReadPalette(const std::string& picture, std::vector<std::array<uint8_t, 3>>& palette) {
  File file;
  if (!file.OpenHost(picture, OpenMode::ReadExisting)) return false;
  std::vector<uint8_t> head(BMP_HEAD_SIZE + 124 + MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE);
  const size_t got = file.Read(head.data(), head.size());
  BmpLayout layout;
  // The length is tested first, so that the decoder gets a complete head. A small file may fill
  // less of the buffer, hence the palette's end is held against the bytes read, not the buffer's
  // size.
  if (got < BMP_HEAD_SIZE ||
      DecodeBmpLayout(head.data(), got, static_cast<uint64_t>(file.Size()), layout) !=
          BmpRefusal::None ||
      layout.paletteOffset + uint64_t(layout.colours) * PALETTE_ENTRY_SIZE > got)
    return false;
  for (int i = 0; i < layout.colours; ++i) {
    const uint8_t* e = head.data() + layout.paletteOffset + size_t(i) * PALETTE_ENTRY_SIZE;
    // A BMP stores blue, green, red and a fourth byte, which is dropped here.
    palette.push_back({e[2], e[1], e[0]});
  }
  return true;
}

std::string VrtText(const std::string& picture, int32_t width, int32_t height,
                    const std::vector<ControlPoint>& points,
                    const std::vector<std::array<uint8_t, 3>>& palette) {
  std::string xml;
  // Text longer than this would be cut by snprintf, so the picture's name, which has no bound, is
  // appended as a string further down.
  char line[400];
  std::snprintf(line, sizeof line, "<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\">\n", width,
                height);
  xml += line;
  // Longitude before latitude: the axis order of the points, not EPSG:4326's own.
  xml += "  <GCPList Projection=\"EPSG:4326\" dataAxisToSRSAxisMapping=\"2,1\">\n";
  int id = 1;
  for (const ControlPoint& p : points) {
    // The top-left pixel, 0 and 0, is written as 0.5 and 0.5. Nine decimals of a degree resolve
    // about a tenth of a millimetre on the ground.
    std::snprintf(line, sizeof line,
                  "    <GCP Id=\"%d\" Info=\"%s\" Pixel=\"%.1f\" Line=\"%.1f\" X=\"%.9f\" "
                  "Y=\"%.9f\"/>\n",
                  id++, p.info.c_str(), p.x + PIXEL_CENTRE, p.y + PIXEL_CENTRE, p.longitude,
                  p.latitude);
    xml += line;
  }
  xml += "  </GCPList>\n";
  xml += "  <VRTRasterBand dataType=\"Byte\" band=\"1\">\n";
  xml += "    <ColorInterp>Palette</ColorInterp>\n    <ColorTable>\n";
  // Entries carry no index: their order alone ties them to the pixel values, so none may be
  // skipped or sorted.
  for (const auto& c : palette) {
    std::snprintf(line, sizeof line, "      <Entry c1=\"%d\" c2=\"%d\" c3=\"%d\" c4=\"255\"/>\n",
                  c[0], c[1], c[2]);
    xml += line;
  }
  xml += "    </ColorTable>\n    <SimpleSource>\n";
  // Only the file name is given, relative to the VRT, so the two files can be moved together but
  // not apart.
  xml += "      <SourceFilename relativeToVRT=\"1\">" + XmlEscaped(FileName(picture)) +
         "</SourceFilename>\n";
  xml += "      <SourceBand>1</SourceBand>\n    </SimpleSource>\n  </VRTRasterBand>\n";
  xml += "</VRTDataset>\n";
  return xml;
}

// Solves the 3 x 3 system m v = r by Cramer's rule; false when it is singular.
bool Solve3(const double m[3][3], const double r[3], double v[3]) {
  const auto det = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(m);
  // The negated comparison refuses a NaN determinant as well as zero; v is then left unset.
  if (!(std::fabs(d) > 0)) return false;
  // Unknown k is the determinant with column k replaced by r, divided by that of m.
  for (int k = 0; k < 3; ++k) {
    double c[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) c[i][j] = j == k ? r[i] : m[i][j];
    v[k] = det(c) / d;
  }
  return true;
}

}  // namespace

GeorefExport ExportGeoreference(const MapCalibration& calibration, const std::string& picture,
                                int32_t width, int32_t height) {
  GeorefExport out;
  std::vector<std::array<uint8_t, 3>> palette;
  if (width < 2 || height < 2 || !ReadPalette(picture, palette)) {
    out.problem = Utf8ToWide("The picture " + picture + " cannot be read");
    return out;
  }
  std::vector<ControlPoint> points;
  for (int k = 0; k < 3; ++k) {
    points.push_back({calibration.pixelX[k], calibration.pixelY[k], calibration.longitude[k],
                      calibration.latitude[k], "reference point " + std::to_string(k + 1)});
  }
  for (int j = 0; j < EXPORT_GRID_POINTS; ++j)
    for (int i = 0; i < EXPORT_GRID_POINTS; ++i) {
      // The first and last grid points fall on the edge pixels: a width of 801 gives columns 0,
      // 133, 267, 400, 533, 667 and 800. A picture under seven pixels across repeats some columns,
      // which then merely weigh more in the fit.
      const int32_t x =
          static_cast<int32_t>(std::lround(double(width - 1) * i / (EXPORT_GRID_POINTS - 1)));
      const int32_t y =
          static_cast<int32_t>(std::lround(double(height - 1) * j / (EXPORT_GRID_POINTS - 1)));
      float longitude = 0, latitude = 0;
      PixelToPosition(calibration, longitude, latitude, x, y);
      points.push_back({x, y, longitude, latitude, "grid"});
    }

  // The least-squares affine fit, longitude and latitude each from column and row.
  double m[3][3] = {}, rLon[3] = {}, rLat[3] = {};
  // Sums the normal equations. A point at column 2, row 3 adds the rows 1 2 3, 2 4 6 and 3 6 9 to
  // m, which depends on pixels alone and so serves both solves.
  for (const ControlPoint& p : points) {
    const double v[3] = {1.0, double(p.x), double(p.y)};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] += v[i] * v[j];
      rLon[i] += v[i] * p.longitude;
      rLat[i] += v[i] * p.latitude;
    }
  }
  double lon[3], lat[3];
  if (!Solve3(m, rLon, lon) || !Solve3(m, rLat, lat)) {
    out.problem = u"The calibration gives the picture no size";
    return out;
  }
  const double pixelsPerMetre = CalibrationScale(calibration);
  for (const ControlPoint& p : points) {
    const double fitLon = lon[0] + lon[1] * p.x + lon[2] * p.y;
    const double fitLat = lat[0] + lat[1] * p.x + lat[2] * p.y;
    // Latitude comes first here, the reverse of PixelToPosition's order.
    const double metres =
        GeodesicDistance(static_cast<float>(p.latitude), static_cast<float>(p.longitude),
                         static_cast<float>(fitLat), static_cast<float>(fitLon));
    out.worldFileResidualPixels = std::max(out.worldFileResidualPixels, metres * pixelsPerMetre);
  }
  char world[300];
  // World file order: longitude and latitude per column, the same per row, then the position of
  // the top-left pixel's centre. The fit already counts from pixel centres, so no half pixel is
  // added, unlike in the VRT.
  std::snprintf(world, sizeof world, "%.12e\n%.12e\n%.12e\n%.12e\n%.12f\n%.12f\n", lon[1], lat[1],
                lon[2], lat[2], lon[0], lat[0]);

  const std::string vrt = VrtText(picture, width, height, points, palette);
  out.vrt = Stem(picture) + ".vrt";
  out.worldFile = Stem(picture) + ".bpw";
  if (!ReplaceStoreFile(Utf8ToWide(out.vrt).c_str(), vrt.data(), vrt.size()) ||
      !ReplaceStoreFile(Utf8ToWide(out.worldFile).c_str(), world, std::strlen(world))) {
    out.problem = Utf8ToWide("The georeference of " + picture + " could not be written");
    return out;
  }
  // Three reference points and 7 x 7 of the grid make 52.
  out.controlPoints = static_cast<int>(points.size());
  return out;
}

void ExportGeoreferenceCommand() {
  if (g.mapCalibrated.load() != 1 || !MapPictureOpen() || !HasUi()) return;
  const MapDefinition definition = CurrentDefinition();
  const PixelSize size = OpenPictureSize();
  // The definition's bitmap path is translated first, since the export and the names it derives
  // work on host paths.
  const GeorefExport made = ExportGeoreference(
      definition.calibration, HostPath(definition.bitmapPath), size.width, size.height);
  if (!made.ok()) {
    ui().MessageBox(made.problem.c_str(), GEOREF_EXPORT_CAPTION, MB_OK | MB_ICONERROR);
    return;
  }
  char text[600];
  std::snprintf(text, sizeof text,
                "Written %s with %d control points, and the world file %s (degrees on WGS 84), "
                "whose affine fit strays up to %.1f pixels from them.",
                made.vrt.c_str(), made.controlPoints, made.worldFile.c_str(),
                made.worldFileResidualPixels);
  ui().MessageBox(Utf8ToWide(text).c_str(), GEOREF_EXPORT_CAPTION, MB_OK | MB_ICONINFORMATION);
}

}  // namespace vm
