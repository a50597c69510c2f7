/*
 * Carries a picture through to a BMP and, when it is georeferenced, a map definition naming that
 * BMP. ImportPictureFile settles both paths first, converts, reads the georeference from the
 * source and writes the definition last. The path helpers keep the output from landing on the
 * source or on another program's calibration file.
 */
#include "import/picture_import.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/records.h"
#include "import/gdal_support.h"
#include "maps/bmp_header.h"
#include "platform/files.h"
#include "platform/wide.h"

namespace vm {

namespace {

// Only ASCII letters change, so the bytes of a multi-byte UTF-8 character stay as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The path without the extension of its last name.
std::string Stem(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/maps.old/scan" has no extension and comes
  // back whole.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

// -1 stands for no regular file at the path, which keeps it apart from an empty file of size 0.
int64_t FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

}  // namespace

std::string ConvertedPicturePath(const std::string& source, const std::string& folder) {
  std::string stem = Stem(source);
  if (!folder.empty()) {
    const size_t slash = stem.rfind('/');
    const std::string name = slash == std::string::npos ? stem : stem.substr(slash + 1);
    stem = folder + (folder.back() == '/' ? "" : "/") + name;
  }
  std::string bmp = stem + ".bmp";
  // Compared without case because some file systems treat both names as one file, and the
  // conversion would then overwrite its own source. "/a/Scan.BMP" gives "/a/Scan.bmp", which
  // matches, so the result is "/a/Scan-256.bmp".
  if (Lower(bmp) == Lower(source)) bmp = stem + "-256.bmp";
  return bmp;
}

std::string DefinitionPathBeside(const std::string& bmp) {
  const std::string path = Stem(bmp) + ".map";
  const int64_t size = FileSize(path);
  // Size alone marks a file as a map definition, so a repeated import writes over its earlier
  // definition.
  if (size < 0 || size == static_cast<int64_t>(MAP_DEFINITION_SIZE)) return path;
  return Stem(bmp) + "-vellomap.map";
}

bool PictureNeedsConversion(const std::string& path) {
  File file;
  // A file the program cannot open is no picture to convert: opening it as a map says why.
  if (!file.OpenHost(path, OpenMode::ReadExisting)) return false;
  std::vector<uint8_t> head(4096);
  const size_t got = file.Read(head.data(), head.size());
  BmpLayout layout;
  // The BMP test comes before GDAL, which reads BMPs as well and would have every one converted. A
  // file shorter than the header goes straight on to GDAL.
  if (got >= BMP_HEAD_SIZE &&
      DecodeBmpLayout(head.data(), got, static_cast<uint64_t>(file.Size()), layout) ==
          BmpRefusal::None)
    return false;
  file.Close();
  GdalQuietErrors quiet;
  return OpenRaster(path) != nullptr;
}

PictureImport ImportPictureFile(const std::string& source, const std::string& folder,
                                const ConvertProgress& progress) {
  PictureImport result;
  const std::string bmp = ConvertedPicturePath(source, folder);
  // Both paths are checked before converting, so a path that is too long costs no conversion and
  // leaves no file. Length counts UTF-16 units, and one of PATH_UNITS is kept for the closing
  // zero.
  const std::string definition = DefinitionPathBeside(bmp);
  // The definition names itself and its picture in 99 units each.
  if (Utf8ToWide(bmp).size() >= PATH_UNITS || Utf8ToWide(definition).size() >= PATH_UNITS) {
    result.conversion.error = ConvertError::WriteFailed;
    result.problem =
        Utf8ToWide("The path " + definition + " is too long for a map (99 characters at most)");
    return result;
  }
  result.conversion = ConvertPictureToBmp(source, Utf8ToWide(bmp).c_str(), progress);
  if (!result.conversion.ok()) {
    result.problem = ConvertErrorText(result.conversion, source);
    return result;
  }
  result.bmp = bmp;
  result.georeference = ReadPictureGeoreference(source);
  // The BMP is kept and ok() stays true here: the import succeeded, only without calibration. The
  // problem text is empty when the picture had no georeference at all.
  if (!result.georeference.ok()) {
    result.problem = PictureGeoreferenceProblemText(result.georeference);
    return result;
  }
  MapDefinition d;
  d.calibration = result.georeference.calibration.calibration;
  WideCopy(d.mapFilePath, PATH_UNITS, Utf8ToWide(definition));
  WideCopy(d.bitmapPath, PATH_UNITS, Utf8ToWide(bmp));
  d.bitmapWidth = result.conversion.width;
  d.bitmapHeight = result.conversion.height;
  uint8_t bytes[MAP_DEFINITION_SIZE];
  EncodeMapDefinition(d, bytes);
  if (!ReplaceStoreFile(d.mapFilePath, bytes, sizeof bytes)) {
    result.problem = Utf8ToWide("The map definition " + definition + " could not be written");
    // The BMP goes too: a failed import leaves nothing.
    ::remove(bmp.c_str());
    result.bmp.clear();
    result.conversion.error = ConvertError::WriteFailed;
    return result;
  }
  // Set only after the write succeeded, so a name here means the file was written.
  result.definition = definition;
  return result;
}

}  // namespace vm
