// Georeferenced pictures of other formats made calibrated maps. GeoTIFFs (a transform in UTM
// 32N, UTM 56S, Lambert-93, Web Mercator, degrees, degrees on the Pulkovo 1942 datum; control
// points), a PNG with a world file and an .aux.xml, and OziExplorer .map files of 3 to 9
// points are made in the test with GDAL's tools and imported; the true position of every
// pixel comes from PROJ here, directly from the coordinates the test gave, and GeographicLib
// measures on the ground. Every reference point must lie within one pixel of its truth, and
// the calibration must place the true positions of the reference points and the picture's
// corners within one pixel.
#include "import/picture_georef.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <GeographicLib/Geodesic.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/records.h"
#include "geo/calibration.h"
#include "import/picture_import.h"
#include "tests/test_support.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

void RunTool(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

struct LonLat {
  double lon = 0, lat = 0;
};

// Map coordinates of `crs` to longitude and latitude on WGS 84, by PROJ.
std::vector<LonLat> ToWgs84(const std::string& crs, const std::vector<LonLat>& xy) {
  PJ_CONTEXT* context = proj_context_create();
  PJ* raw = proj_create_crs_to_crs(context, crs.c_str(), "EPSG:4326", nullptr);
  EXPECT_NE(raw, nullptr) << crs;
  PJ* op = proj_normalize_for_visualization(context, raw);
  std::vector<LonLat> out;
  for (const LonLat& p : xy) {
    const PJ_COORD c = proj_trans(op, PJ_FWD, proj_coord(p.lon, p.lat, 0, 0));
    out.push_back({c.lp.lam, c.lp.phi});
  }
  proj_destroy(op);
  proj_destroy(raw);
  proj_context_destroy(context);
  return out;
}

MapDefinition ReadDefinition(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.size(), MAP_DEFINITION_SIZE) << path;
  bytes.resize(MAP_DEFINITION_SIZE);
  return DecodeMapDefinition(bytes.data());
}

double Metres(const LonLat& a, const LonLat& b) {
  double s = 0;
  GeographicLib::Geodesic::WGS84().Inverse(a.lat, a.lon, b.lat, b.lon, s);
  return s;
}

// Checks a calibration against the true positions of picture pixels: each reference point
// within one pixel's ground size of its truth, and each pixel placed within one pixel.
// `truth(x, y)` is the true position of the centre of pixel (x, y).
template <typename Truth>
void ExpectWithinOnePixel(const MapCalibration& c, int32_t width, int32_t height, Truth truth) {
  for (int k = 0; k < 3; ++k) {
    const int32_t x = c.pixelX[k], y = c.pixelY[k];
    const LonLat t = truth(x, y);
    const double pixelMetres = std::min(Metres(t, truth(x + 1, y)), Metres(t, truth(x, y + 1)));
    EXPECT_LE(Metres({c.longitude[k], c.latitude[k]}, t), pixelMetres)
        << "reference point " << k + 1 << " at " << x << "," << y;
  }
  std::vector<std::array<int32_t, 2>> pixels = {
      {0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
  for (int k = 0; k < 3; ++k) pixels.push_back({c.pixelX[k], c.pixelY[k]});
  for (const auto& p : pixels) {
    const LonLat t = truth(p[0], p[1]);
    int32_t x = 0, y = 0;
    PositionToPixel(c, static_cast<float>(t.lon), static_cast<float>(t.lat), x, y);
    EXPECT_LE(std::abs(x - p[0]), 1) << "pixel " << p[0] << "," << p[1] << " placed at " << x;
    EXPECT_LE(std::abs(y - p[1]), 1) << "pixel " << p[0] << "," << p[1] << " placed at " << y;
  }
}

struct GeoTiffCase {
  const char* name;
  const char* crs;
  double left, top;    // map coordinates of the top-left corner of the top-left pixel
  double pixelSize;    // map units per pixel across
  double pixelHeight;  // and down: for degrees, square on the ground (the three points
                       // stand for a picture that is locally a scaled and turned plane)
  const char* system;  // as GDAL names it
};

class GeoTiffImportTest : public ::testing::TestWithParam<GeoTiffCase> {};

constexpr int32_t WIDTH = 400, HEIGHT = 300;

TEST_P(GeoTiffImportTest, ReferencePointsAndCornersWithinOnePixelOfTheTruth) {
  const GeoTiffCase& c = GetParam();
  TempStore store;
  const std::string source = store.Path("survey.tif");
  char ullr[200];
  std::snprintf(ullr, sizeof ullr, "%.10f %.10f %.10f %.10f", c.left, c.top,
                c.left + WIDTH * c.pixelSize, c.top - HEIGHT * c.pixelHeight);
  RunTool("gdal_create -of GTiff -outsize " + std::to_string(WIDTH) + " " + std::to_string(HEIGHT) +
          " -bands 3 -burn 90 -a_srs " + c.crs + " -a_ullr " + ullr + " " + source);

  const PictureImport made = ImportPictureFile(source, "", {});
  ASSERT_TRUE(made.conversion.ok()) << WideToUtf8(made.problem);
  ASSERT_TRUE(made.georeference.ok()) << WideToUtf8(made.problem);
  EXPECT_EQ(made.georeference.system, c.system);
  EXPECT_EQ(made.bmp, store.Path("survey.bmp"));
  ASSERT_EQ(made.definition, store.Path("survey.map"));
  const MapDefinition d = ReadDefinition(made.definition);
  EXPECT_EQ(WideToUtf8(d.mapFilePath), made.definition);
  EXPECT_EQ(WideToUtf8(d.bitmapPath), made.bmp);
  EXPECT_EQ(d.bitmapWidth, WIDTH);
  EXPECT_EQ(d.bitmapHeight, HEIGHT);
  EXPECT_LE(made.georeference.calibration.largestError, 1.5);

  const auto truth = [&](int32_t x, int32_t y) {
    return ToWgs84(c.crs,
                   {{c.left + (x + 0.5) * c.pixelSize, c.top - (y + 0.5) * c.pixelHeight}})[0];
  };
  ExpectWithinOnePixel(d.calibration, WIDTH, HEIGHT, truth);
}

const GeoTiffCase GEOTIFF_CASES[] = {
    {"Utm32North", "EPSG:32632", 500000, 5400000, 25, 25, "WGS 84 / UTM zone 32N"},
    {"Utm56South", "EPSG:32756", 330000, 6255000, 25, 25, "WGS 84 / UTM zone 56S"},
    {"Lambert93", "EPSG:2154", 650000, 6865000, 25, 25, "RGF93 v1 / Lambert-93"},
    {"WebMercator", "EPSG:3857", 1000000, 6100000, 40, 40, "WGS 84 / Pseudo-Mercator"},
    // 0.0002 degree of latitude, and of longitude 0.0002 / cos(48.27 degrees).
    {"Degrees", "EPSG:4326", 9.1, 48.3, 0.0003007, 0.0002, "WGS 84"},
    // Another datum: Pulkovo 1942 lies some 120 m from WGS 84 near Moscow, five pixels here.
    {"Pulkovo1942", "EPSG:4284", 37.6, 55.8, 0.0003553, 0.0002, "Pulkovo 1942"},
};

INSTANTIATE_TEST_SUITE_P(Systems, GeoTiffImportTest, ::testing::ValuesIn(GEOTIFF_CASES),
                         [](const ::testing::TestParamInfo<GeoTiffCase>& info) {
                           return std::string(info.param.name);
                         });

// Tie points instead of a transform: four control points of a picture turned by 30 degrees.
TEST(PictureGeorefTest, ControlPointsOfATurnedPicture) {
  TempStore store;
  const double angle = 30 * M_PI / 180, size = 20;
  const auto xy = [&](double col, double row) {
    return LonLat{600000 + size * (col * std::cos(angle) + row * std::sin(angle)),
                  5300000 + size * (col * std::sin(angle) - row * std::cos(angle))};
  };
  std::string gcps;
  for (const auto& p : std::vector<std::array<double, 2>>{{0, 0}, {400, 0}, {0, 300}, {400, 300}}) {
    char one[120];
    const LonLat m = xy(p[0], p[1]);
    std::snprintf(one, sizeof one, " -gcp %.1f %.1f %.3f %.3f", p[0], p[1], m.lon, m.lat);
    gcps += one;
  }
  RunTool("gdal_create -of GTiff -outsize 400 300 -bands 1 -burn 7 " + store.Path("plain.tif"));
  RunTool("gdal_translate -q -a_srs EPSG:32633" + gcps + " " + store.Path("plain.tif") + " " +
          store.Path("tied.tif"));
  const PictureImport made = ImportPictureFile(store.Path("tied.tif"), "", {});
  ASSERT_TRUE(made.georeference.ok()) << WideToUtf8(made.problem);
  EXPECT_EQ(made.georeference.controlPoints, 4);
  const MapDefinition d = ReadDefinition(made.definition);
  ExpectWithinOnePixel(d.calibration, 400, 300, [&](int32_t x, int32_t y) {
    return ToWgs84("EPSG:32633", {xy(x + 0.5, y + 0.5)})[0];
  });
}

// A PNG beside its world file, its system in the .aux.xml GDAL writes beside it.
TEST(PictureGeorefTest, WorldFileAndAuxXmlBesideAPng) {
  TempStore store;
  RunTool(
      "gdal_create -of GTiff -outsize 400 300 -bands 3 -burn 50 -a_srs EPSG:32632 -a_ullr "
      "480000 5500000 490000 5492500 " +
      store.Path("utm.tif"));
  RunTool("gdal_translate -q -of PNG -co WORLDFILE=YES " + store.Path("utm.tif") + " " +
          store.Path("scan.png"));
  ASSERT_TRUE(fs::exists(store.Path("scan.wld")));
  ASSERT_TRUE(fs::exists(store.Path("scan.png.aux.xml")));
  fs::remove(store.Path("utm.tif"));
  const PictureImport made = ImportPictureFile(store.Path("scan.png"), store.Path("out"), {});
  // The folder must exist: the conversion fails naming the picture otherwise.
  EXPECT_FALSE(made.conversion.ok());
  fs::create_directory(store.Path("out"));
  const PictureImport again = ImportPictureFile(store.Path("scan.png"), store.Path("out"), {});
  ASSERT_TRUE(again.georeference.ok()) << WideToUtf8(again.problem);
  EXPECT_EQ(again.bmp, store.Path("out/scan.bmp"));
  const MapDefinition d = ReadDefinition(again.definition);
  ExpectWithinOnePixel(d.calibration, 400, 300, [&](int32_t x, int32_t y) {
    return ToWgs84("EPSG:32632", {{480000 + (x + 0.5) * 25, 5500000 - (y + 0.5) * 25}})[0];
  });
}

// A picture without any georeference is converted and left for calibration by tapping; one
// whose world file is in metres with no system named is refused with its reason.
TEST(PictureGeorefTest, NoGeoreferenceAndNoSystem) {
  TempStore store;
  RunTool("gdal_create -of PNG -outsize 50 40 -bands 3 -burn 10 " + store.Path("plain.png"));
  const PictureImport plain = ImportPictureFile(store.Path("plain.png"), "", {});
  EXPECT_TRUE(plain.conversion.ok());
  EXPECT_FALSE(plain.georeference.found);
  EXPECT_TRUE(plain.definition.empty());
  EXPECT_TRUE(fs::exists(store.Path("plain.bmp")));
  EXPECT_FALSE(fs::exists(store.Path("plain.map")));

  RunTool("gdal_create -of PNG -outsize 50 40 -bands 3 -burn 10 " + store.Path("metres.png"));
  std::ofstream(store.Path("metres.wld")) << "10\n0\n0\n-10\n500005\n5300005\n";
  const PictureImport metres = ImportPictureFile(store.Path("metres.png"), "", {});
  EXPECT_TRUE(metres.georeference.found);
  EXPECT_EQ(metres.georeference.problem.error, GeorefError::UnknownSystem);
  EXPECT_EQ(WideToUtf8(metres.problem), "The picture's georeference names no coordinate system");
  EXPECT_FALSE(fs::exists(store.Path("metres.map")));
}

// Degrees per pixel of the OziExplorer maps: square on the ground at latitude 46.47.
constexpr double OZI_LATITUDE_STEP = 0.00025, OZI_LONGITUDE_STEP = 0.00025 / 0.68866;

// An OziExplorer .map of `count` points (3 to 9) on a picture 400 x 300, its positions an
// exact function of the pixel, in degrees and minutes as the program writes them.
std::string OziMap(int count, const std::string& picture) {
  const int spots[9][2] = {{10, 10},   {390, 15}, {15, 290}, {385, 285}, {200, 150},
                           {100, 200}, {300, 60}, {50, 120}, {250, 250}};
  std::string text =
      "OziExplorer Map Data File Version 2.2\r\nscan\r\n" + picture +
      "\r\n1 ,Map Code,\r\nWGS 84,WGS 84,   0.0000,   0.0000,WGS 84\r\nReserved 1\r\n"
      "Reserved 2\r\nMagnetic Variation,,,E\r\nMap Projection,Latitude/Longitude,PolyCal,No,"
      "AutoCalOnly,No,BSBUseWPX,No\r\n";
  for (int i = 0; i < 30; ++i) {
    char line[200];
    if (i < count) {
      const int x = spots[i][0], y = spots[i][1];
      const double lat = 46.5 - y * OZI_LATITUDE_STEP, lon = 11.25 + x * OZI_LONGITUDE_STEP;
      std::snprintf(line, sizeof line,
                    "Point%02d,xy,%5d,%5d,in, deg,%4d,%8.4f,N,%4d,%8.4f,E, grid,   ,           ,"
                    "           ,N\r\n",
                    i + 1, x, y, int(lat), (lat - int(lat)) * 60, int(lon), (lon - int(lon)) * 60);
    } else {
      std::snprintf(line, sizeof line,
                    "Point%02d,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,"
                    "           ,           ,N\r\n",
                    i + 1);
    }
    text += line;
  }
  text +=
      "Projection Setup,,,,,,,,,,\r\nMM0,Yes\r\nMMPNUM,4\r\nIWH,Map Image Width/Height,400,300\r\n";
  return text;
}

TEST(PictureGeorefTest, OziExplorerMapsOfThreeToNinePoints) {
  for (int count = 3; count <= 9; ++count) {
    SCOPED_TRACE(std::to_string(count) + " points");
    TempStore store;
    RunTool("gdal_create -of PNG -outsize 400 300 -bands 3 -burn 120 " + store.Path("scan.png"));
    std::ofstream(store.Path("scan.map"), std::ios::binary) << OziMap(count, "scan.png");
    const PictureImport made = ImportPictureFile(store.Path("scan.map"), "", {});
    ASSERT_TRUE(made.georeference.ok()) << WideToUtf8(made.problem);
    EXPECT_EQ(made.bmp, store.Path("scan.bmp"));
    // The OziExplorer file keeps its name; the definition takes another.
    EXPECT_EQ(made.definition, store.Path("scan-vellomap.map"));
    const MapDefinition d = ReadDefinition(made.definition);
    ExpectWithinOnePixel(d.calibration, 400, 300, [](int32_t x, int32_t y) {
      return LonLat{11.25 + x * OZI_LONGITUDE_STEP, 46.5 - y * OZI_LATITUDE_STEP};
    });
  }
}

}  // namespace
}  // namespace vm::test
