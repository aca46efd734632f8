// The table of EXIF tags, keyed the way the platform image services name them.
#include "metadata/ExifTags.h"

#include "mirelo/imaging/Properties.h"

#include <array>

namespace mirelo::exif {
namespace {

using G = Group;
using K = TagKind;

// Holds one fixed row per supported tag and answers lookups on it by group and number. A row ties
// a tag number within its group to a property key, a TIFF storage type and a kind that selects the
// conversion. The EXIF writer walks the rows through knownTags and looks each key up in the
// dictionary that groupKey names, so a property without a row here is not written. Type and kind
// must agree: the type sets the bytes per value and the signedness, the kind sets how the value is
// read. The data is constant, so calls share no mutable state and need no order.
constexpr TagInfo table[] = {
    {G::tiff, 0x0103, "Compression", typeShort, K::integer},
    {G::tiff, 0x0106, "PhotometricInterpretation", typeShort, K::integer},
    {G::tiff, 0x010D, "DocumentName", typeAscii, K::text},
    {G::tiff, 0x010E, "ImageDescription", typeAscii, K::text},
    {G::tiff, 0x010F, "Make", typeAscii, K::text},
    {G::tiff, 0x0110, "Model", typeAscii, K::text},
    {G::tiff, 0x0112, "Orientation", typeShort, K::integer},
    {G::tiff, 0x011A, "XResolution", typeRational, K::rational},
    {G::tiff, 0x011B, "YResolution", typeRational, K::rational},
    {G::tiff, 0x0128, "ResolutionUnit", typeShort, K::integer},
    {G::tiff, 0x0131, "Software", typeAscii, K::text},
    {G::tiff, 0x0132, "DateTime", typeAscii, K::text},
    {G::tiff, 0x013B, "Artist", typeAscii, K::text},
    {G::tiff, 0x013C, "HostComputer", typeAscii, K::text},
    {G::tiff, 0x013E, "WhitePoint", typeRational, K::rational},
    {G::tiff, 0x013F, "PrimaryChromaticities", typeRational, K::rational},
    {G::tiff, 0x8298, "Copyright", typeAscii, K::text},

    {G::exif, 0x829A, "ExposureTime", typeRational, K::rational},
    {G::exif, 0x829D, "FNumber", typeRational, K::rational},
    {G::exif, 0x8822, "ExposureProgram", typeShort, K::integer},
    {G::exif, 0x8824, "SpectralSensitivity", typeAscii, K::text},
    {G::exif, 0x8827, "ISOSpeedRatings", typeShort, K::integer},
    {G::exif, 0x8830, "SensitivityType", typeShort, K::integer},
    {G::exif, 0x8832, "RecommendedExposureIndex", typeLong, K::integer},
    {G::exif, 0x9000, "ExifVersion", typeUndefined, K::version},
    {G::exif, 0x9003, "DateTimeOriginal", typeAscii, K::text},
    {G::exif, 0x9004, "DateTimeDigitized", typeAscii, K::text},
    {G::exif, 0x9010, "OffsetTime", typeAscii, K::text},
    {G::exif, 0x9011, "OffsetTimeOriginal", typeAscii, K::text},
    {G::exif, 0x9012, "OffsetTimeDigitized", typeAscii, K::text},
    {G::exif, 0x9101, "ComponentsConfiguration", typeUndefined, K::version},
    {G::exif, 0x9102, "CompressedBitsPerPixel", typeRational, K::rational},
    {G::exif, 0x9201, "ShutterSpeedValue", typeSRational, K::rational},
    {G::exif, 0x9202, "ApertureValue", typeRational, K::rational},
    {G::exif, 0x9203, "BrightnessValue", typeSRational, K::rational},
    {G::exif, 0x9204, "ExposureBiasValue", typeSRational, K::rational},
    {G::exif, 0x9205, "MaxApertureValue", typeRational, K::rational},
    {G::exif, 0x9206, "SubjectDistance", typeRational, K::rational},
    {G::exif, 0x9207, "MeteringMode", typeShort, K::integer},
    {G::exif, 0x9208, "LightSource", typeShort, K::integer},
    {G::exif, 0x9209, "Flash", typeShort, K::integer},
    {G::exif, 0x920A, "FocalLength", typeRational, K::rational},
    {G::exif, 0x9214, "SubjectArea", typeShort, K::integer},
    {G::exif, 0x9286, "UserComment", typeUndefined, K::comment},
    {G::exif, 0x9290, "SubsecTime", typeAscii, K::text},
    {G::exif, 0x9291, "SubsecTimeOriginal", typeAscii, K::text},
    {G::exif, 0x9292, "SubsecTimeDigitized", typeAscii, K::text},
    {G::exif, 0xA000, "FlashPixVersion", typeUndefined, K::version},
    {G::exif, 0xA001, "ColorSpace", typeShort, K::integer},
    {G::exif, 0xA002, "PixelXDimension", typeLong, K::integer},
    {G::exif, 0xA003, "PixelYDimension", typeLong, K::integer},
    {G::exif, 0xA20E, "FocalPlaneXResolution", typeRational, K::rational},
    {G::exif, 0xA20F, "FocalPlaneYResolution", typeRational, K::rational},
    {G::exif, 0xA210, "FocalPlaneResolutionUnit", typeShort, K::integer},
    {G::exif, 0xA217, "SensingMethod", typeShort, K::integer},
    {G::exif, 0xA300, "FileSource", typeUndefined, K::undefinedInt},
    {G::exif, 0xA301, "SceneType", typeUndefined, K::undefinedInt},
    {G::exif, 0xA401, "CustomRendered", typeShort, K::integer},
    {G::exif, 0xA402, "ExposureMode", typeShort, K::integer},
    {G::exif, 0xA403, "WhiteBalance", typeShort, K::integer},
    {G::exif, 0xA404, "DigitalZoomRatio", typeRational, K::rational},
    {G::exif, 0xA405, "FocalLenIn35mmFilm", typeShort, K::integer},
    {G::exif, 0xA406, "SceneCaptureType", typeShort, K::integer},
    {G::exif, 0xA407, "GainControl", typeShort, K::integer},
    {G::exif, 0xA408, "Contrast", typeShort, K::integer},
    {G::exif, 0xA409, "Saturation", typeShort, K::integer},
    {G::exif, 0xA40A, "Sharpness", typeShort, K::integer},
    {G::exif, 0xA40C, "SubjectDistRange", typeShort, K::integer},
    {G::exif, 0xA420, "ImageUniqueID", typeAscii, K::text},
    {G::exif, 0xA430, "CameraOwnerName", typeAscii, K::text},
    {G::exif, 0xA431, "BodySerialNumber", typeAscii, K::text},
    {G::exif, 0xA432, "LensSpecification", typeRational, K::rational},
    {G::exif, 0xA433, "LensMake", typeAscii, K::text},
    {G::exif, 0xA434, "LensModel", typeAscii, K::text},
    {G::exif, 0xA435, "LensSerialNumber", typeAscii, K::text},

    {G::gps, 0x0000, "GPSVersion", typeByte, K::integer},
    {G::gps, 0x0001, "LatitudeRef", typeAscii, K::text},
    {G::gps, 0x0002, "Latitude", typeRational, K::degrees},
    {G::gps, 0x0003, "LongitudeRef", typeAscii, K::text},
    {G::gps, 0x0004, "Longitude", typeRational, K::degrees},
    {G::gps, 0x0005, "AltitudeRef", typeByte, K::integer},
    {G::gps, 0x0006, "Altitude", typeRational, K::rational},
    {G::gps, 0x0007, "TimeStamp", typeRational, K::time},
    {G::gps, 0x0009, "Status", typeAscii, K::text},
    {G::gps, 0x000C, "SpeedRef", typeAscii, K::text},
    {G::gps, 0x000D, "Speed", typeRational, K::rational},
    {G::gps, 0x000E, "TrackRef", typeAscii, K::text},
    {G::gps, 0x000F, "Track", typeRational, K::rational},
    {G::gps, 0x0010, "ImgDirectionRef", typeAscii, K::text},
    {G::gps, 0x0011, "ImgDirection", typeRational, K::rational},
    {G::gps, 0x0012, "MapDatum", typeAscii, K::text},
    {G::gps, 0x0017, "DestBearingRef", typeAscii, K::text},
    {G::gps, 0x0018, "DestBearing", typeRational, K::rational},
    {G::gps, 0x001D, "DateStamp", typeAscii, K::text},
    {G::gps, 0x001F, "HPositioningError", typeRational, K::rational},
};

}  // namespace

// The span views the static table itself, so it stays valid for the whole run and nothing is
// copied or owned by the caller. Rows come grouped as tiff, exif, gps, with tag numbers ascending
// inside each group. The writer filters by group and sorts its entries again, so a row added out
// of order does no harm there.
std::span<const TagInfo> knownTags() { return table; }

// The group is part of the lookup because a tag number has meaning only within its own directory:
// gps with 0x0002 finds the Latitude row, while exif with 0x0002 finds nothing. The result points
// into the static table, so it needs no release and must not be deleted. The two IFD pointer tags,
// 0x8769 and 0x8825, have no rows, so asking for them gives nullptr as for an unknown tag.
const TagInfo* findTag(Group group, std::uint16_t tag) {
    // A linear scan is enough for a table this small. The first match wins, so a second row with
    // the same group and number would never be returned here, although knownTags would still list
    // both.
    for (const auto& info : table)
        if (info.group == group && info.tag == tag) return &info;
    // An unknown tag is an ordinary result and not an error, so callers must test the pointer
    // before using it.
    return nullptr;
}

// Names the nested dictionary that holds a group's values inside the full property map. The writer
// passes the result straight to subDictionary, so rows of a group are found only when the map
// stores them under this same key.
std::string_view groupKey(Group group) {
    // The switch has no default, so compilers that warn about unhandled enumerators can point here
    // when a Group is added.
    switch (group) {
        case Group::tiff: return property::tiffDictionary;
        case Group::exif: return property::exifDictionary;
        case Group::gps: return property::gpsDictionary;
    }
    // Reached only by a Group value outside the three enumerators, for instance one made by a
    // cast.
    return {};
}

}  // namespace mirelo::exif
