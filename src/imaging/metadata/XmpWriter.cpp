// XMP packet writer for the TIFF, EXIF and GPS groups, in the standard tiff:, exif:, exifEX:, xmp: and dc: schemas.
#include "mirelo/imaging/Xmp.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace mirelo::xmp {
namespace {

// Builds one XMP packet from the TIFF, EXIF and GPS groups. serialize passes a single Writer
// through writeTIFF, writeExif and writeGPS in turn; it collects scalar properties as attributes
// and list properties as child elements. The two strings stay apart because XML needs the
// attributes finished before the opening tag closes. Property text is escaped by scalarText before
// it reaches the Writer, which inserts values verbatim. An empty string means "no value"
// throughout and makes the Writer drop the property.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Control characters other than tab and line breaks cannot appear in XML 1.0.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
                out += c;
        }
    }
    return out;
}

// Returns an empty string for NaN and infinity, which have no written form here; the Writer then
// leaves the property out.
std::string numberText(double x) {
    if (!std::isfinite(x)) return {};
    char buffer[64];
    // Whole numbers are printed plainly, so 400 gives "400". Other values become a fraction over
    // 10000, so 2.8 gives "28000/10000".
    if (std::trunc(x) == x && std::fabs(x) < 1e15) std::snprintf(buffer, sizeof buffer, "%.0f", x);
    else {
        // Rational form, as the EXIF schema writes rationals.
        const long long d = 10000;
        std::snprintf(buffer, sizeof buffer, "%lld/%lld", static_cast<long long>(std::llround(x * d)), d);
    }
    return buffer;
}

// Text wins over number. A value that offers neither yields an empty string, so callers need no
// type check of their own. Numbers skip escaping because they consist of digits, a sign and a
// slash.
std::string scalarText(const PropertyValue& value) {
    if (auto* t = value.text()) return escaped(*t);
    if (auto n = value.number()) return numberText(*n);
    return {};
}

// "DD,MM.mmmmR" as the EXIF schema writes coordinates.
std::string coordinate(double degrees, const std::string& ref) {
    // The sign is dropped because the hemisphere letter in ref carries it. For example -33.8568
    // with "S" gives 33 whole degrees and 0.8568 * 60 minutes, written "33,51.408000S".
    const double a = std::fabs(degrees);
    const double whole = std::floor(a);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d,%.6f%s", static_cast<int>(whole), (a - whole) * 60, ref.c_str());
    return buffer;
}

// Accumulates both halves of the rdf:Description. count covers attributes and arrays together, and
// serialize uses it to tell whether there is anything to write.
struct Writer {
    std::string attributes;
    std::string elements;
    int count = 0;

    void simple(std::string_view name, const std::string& value) {
        // An absent value must neither produce an empty attribute nor raise count, or a packet
        // without content would be written.
        if (value.empty()) return;
        attributes += "\n   ";
        attributes += name;
        // The value goes between double quotes as it is, so it must arrive escaped; a raw quote
        // would end the attribute early.
        attributes += "=\"" + value + "\"";
        ++count;
    }
    // kind names the RDF container, "Alt" or "Seq" in the calls here. With langAlt the items carry
    // the x-default language mark that language alternatives need. Items are inserted verbatim and
    // must be escaped already.
    void array(std::string_view name, std::string_view kind, const std::vector<std::string>& items, bool langAlt = false) {
        if (items.empty()) return;
        elements += "\n   <" + std::string(name) + ">\n    <rdf:" + std::string(kind) + ">";
        for (const auto& item : items)
            elements += langAlt ? "\n     <rdf:li xml:lang=\"x-default\">" + item + "</rdf:li>" : "\n     <rdf:li>" + item + "</rdf:li>";
        elements += "\n    </rdf:" + std::string(kind) + ">\n   </" + std::string(name) + ">";
        ++count;
    }
};

// Treats a single value as a list of one, so callers can write arrays without caring how the
// property was stored. Items without a text form are dropped, and an empty result makes
// Writer::array skip the property.
std::vector<std::string> listTexts(const PropertyValue& value) {
    std::vector<std::string> out;
    if (auto* list = value.list()) {
        for (const auto& item : *list)
            if (auto t = scalarText(item); !t.empty()) out.push_back(t);
    } else if (auto t = scalarText(value); !t.empty()) {
        out.push_back(t);
    }
    return out;
}

// Works as an allow-list: a TIFF key not named here is left out. Some keys move to another schema,
// for instance DateTime becomes xmp:ModifyDate and Artist becomes an ordered dc:creator list.
void writeTIFF(const PropertyMap& tiff, Writer& w) {
    for (const auto& [key, value] : tiff) {
        if (key == "DateTime") w.simple("xmp:ModifyDate", scalarText(value));
        else if (key == "Software") w.simple("xmp:CreatorTool", scalarText(value));
        else if (key == "ImageDescription") w.array("dc:description", "Alt", listTexts(value), true);
        else if (key == "Copyright") w.array("dc:rights", "Alt", listTexts(value), true);
        else if (key == "Artist") w.array("dc:creator", "Seq", listTexts(value));
        else if (key == "Make" || key == "Model" || key == "Orientation" || key == "XResolution" ||
                 key == "YResolution" || key == "ResolutionUnit" || key == "Compression" ||
                 key == "PhotometricInterpretation")
            w.simple("tiff:" + key, scalarText(value));
    }
}

// Unlike writeTIFF this passes unknown keys through, under exif: or, for the names in the table,
// exifEX:. Keys with special forms are handled first, and the last branch takes the rest.
void writeExif(const PropertyMap& exif, Writer& w) {
    static constexpr std::string_view exifEX[] = {"LensMake", "LensModel", "LensSerialNumber", "LensSpecification",
                                                  "BodySerialNumber", "CameraOwnerName", "SensitivityType",
                                                  "RecommendedExposureIndex"};
    for (const auto& [key, value] : exif) {
        bool inEX = false;
        for (auto k : exifEX) inEX = inEX || k == key;
        const std::string name = (inEX ? "exifEX:" : "exif:") + key;
        if (key == "ExifVersion" || key == "FlashPixVersion") {
            std::string digits;
            for (const auto& t : listTexts(value)) digits += t;
            while (!digits.empty() && digits.size() < 4) digits.insert(digits.begin(), '0');
            w.simple(name, digits);
        } else if (key == "ComponentsConfiguration" || key == "ISOSpeedRatings" || key == "SubjectArea" ||
                   key == "LensSpecification") {
            // These keys become a sequence even when a single number is stored, so an
            // ISOSpeedRatings of 400 is written as a list with one item.
            w.array(inEX ? name : (key == "ISOSpeedRatings" ? "exif:ISOSpeedRatings" : name), "Seq", listTexts(value));
        } else if (key == "UserComment") {
            w.array(name, "Alt", listTexts(value), true);
        } else if (!value.map() && !value.bytes()) {
            // Dictionaries and raw bytes have been excluded by the condition above, since neither
            // has a text form here.
            if (value.list()) w.array(name, "Seq", listTexts(value));
            else w.simple(name, scalarText(value));
        }
    }
}

// Keys come without the "GPS" prefix and gain it here, so Latitude is written as exif:GPSLatitude.
void writeGPS(const PropertyMap& gps, Writer& w) {
    auto text = [&](std::string_view key) {
        auto found = gps.find(key);
        return found == gps.end() ? std::string() : scalarText(found->second);
    };
    for (const auto& [key, value] : gps) {
        if (key == "Latitude" || key == "Longitude") {
            auto n = value.number();
            if (!n) continue;
            std::string ref = text(key == "Latitude" ? "LatitudeRef" : "LongitudeRef");
            // A stored reference takes precedence over the sign. Without one the sign decides:
            // longitude -70.5 gets "W" and is written "70,30.000000W".
            if (ref.empty()) ref = key == "Latitude" ? (*n < 0 ? "S" : "N") : (*n < 0 ? "W" : "E");
            w.simple("exif:GPS" + key, coordinate(*n, ref));
        } else if (key == "LatitudeRef" || key == "LongitudeRef") {
            continue;  // folded into the coordinate
        } else if (key == "GPSVersion") {
            std::string joined;
            for (const auto& t : listTexts(value)) joined += (joined.empty() ? "" : ".") + t;
            w.simple("exif:GPSVersionID", joined);
        } else if (!value.map() && !value.bytes() && !value.list()) {
            // Lists are left out here, whereas writeExif turns them into sequences.
            w.simple("exif:GPS" + key, scalarText(value));
        }
    }
}

}  // namespace

std::string serialize(const PropertyMap& properties) {
    Writer w;
    writeTIFF(subDictionary(properties, property::tiffDictionary), w);
    writeExif(subDictionary(properties, property::exifDictionary), w);
    writeGPS(subDictionary(properties, property::gpsDictionary), w);
    // With no property written the result is an empty string rather than an empty packet, so
    // callers can tell the two apart.
    if (w.count == 0) return {};
    std::string out =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\"\n"
        "   xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
        "   xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
        "   xmlns:exifEX=\"http://cipa.jp/exif/1.0/\"\n"
        "   xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
        "   xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
    // The header string ends inside the open rdf:Description tag. The attributes must follow
    // directly, then the ">" that closes the tag, and only then the elements.
    out += w.attributes;
    out += ">";
    out += w.elements;
    out += "\n  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return out;
}

}  // namespace mirelo::xmp
