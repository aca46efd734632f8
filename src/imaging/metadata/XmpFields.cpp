// The orientation and size fields of a carried XMP packet, rewritten as text so the rest stays untouched.
#include "mirelo/imaging/Xmp.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace mirelo::xmp {
namespace {

// Edits an XMP packet as plain text, replacing only the values of orientation and size fields that
// are already there. withImageFields first learns which prefixes the packet binds to the TIFF and
// EXIF namespaces, then runs rewrite for each prefixed field name. A field the packet lacks is not
// added. outputPacket uses the carried packet when there is one and otherwise serializes the
// properties. store is the way in: it puts a packet's text into the property map where
// carriedPacket looks for it.
constexpr std::string_view tiffNamespace = "http://ns.adobe.com/tiff/1.0/";
constexpr std::string_view exifNamespace = "http://ns.adobe.com/exif/1.0/";

// The colon counts as a name character, so a qualified name is seen as one word; prefixesOf
// excludes it to stop at the end of a prefix.
bool nameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':';
}
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && space(text[at])) ++at;
    return at;
}

// After a name: optional space, "=", optional space and a quoted value. The value's bounds, or npos.
std::pair<std::size_t, std::size_t> quotedValue(std::string_view text, std::size_t at) {
    at = skipSpace(text, at);
    // npos as the first member means that no quoted value follows; the second member then has no
    // meaning.
    if (at >= text.size() || text[at] != '=') return {std::string_view::npos, 0};
    at = skipSpace(text, at + 1);
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return {std::string_view::npos, 0};
    // The closing quote must be the same character as the opening one, so a value in double quotes
    // may contain an apostrophe.
    const std::size_t close = text.find(text[at], at + 1);
    if (close == std::string_view::npos) return {std::string_view::npos, 0};
    return {at + 1, close - at - 1};
}

// Every prefix the packet binds to the namespace; a packet may declare it again on each description.
std::vector<std::string> prefixesOf(std::string_view packet, std::string_view uri) {
    std::vector<std::string> out;
    constexpr std::string_view declaration = "xmlns:";
    for (std::size_t at = packet.find(declaration); at != std::string_view::npos; at = packet.find(declaration, at)) {
        const std::size_t nameStart = at + declaration.size();
        std::size_t nameEnd = nameStart;
        while (nameEnd < packet.size() && nameChar(packet[nameEnd]) && packet[nameEnd] != ':') ++nameEnd;
        // Moves past this declaration before the continue below can run, so the search makes
        // progress even when the declaration is malformed.
        at = nameEnd;
        const auto [valueStart, valueLength] = quotedValue(packet, nameEnd);
        if (valueStart == std::string_view::npos || nameEnd == nameStart) continue;
        std::string prefix(packet.substr(nameStart, nameEnd - nameStart));
        // Each prefix is listed once, since one rewrite call already covers the whole packet.
        if (packet.substr(valueStart, valueLength) == uri && std::find(out.begin(), out.end(), prefix) == out.end())
            out.push_back(std::move(prefix));
    }
    return out;
}

// Sets every occurrence of the qualified name, as an attribute (name="v") or a simple element
// (<name>v</name>), to the value. Elements with children are left alone.
void rewrite(std::string& packet, const std::string& qualified, const std::string& value) {
    std::size_t at = 0;
    while ((at = packet.find(qualified, at)) != std::string::npos) {
        const std::size_t end = at + qualified.size();
        const char before = at > 0 ? packet[at - 1] : '\0';
        // The match is only the start of a longer name, as when tiff:ImageWidth is found inside
        // tiff:ImageWidthX.
        if (end < packet.size() && nameChar(packet[end])) {
            at = end;
            continue;
        }
        if (before == '<') {
            const std::size_t open = packet.find('>', end);
            if (open == std::string::npos) break;
            if (packet[open - 1] == '/') {  // an empty element holds no value to set
                at = open;
                continue;
            }
            const std::size_t text = open + 1;
            const std::size_t closing = packet.find('<', text);
            if (closing == std::string::npos) break;
            // The next tag must be this element's own closing tag. Any other tag means there are
            // children, and replacing up to it would damage the structure.
            if (packet.compare(closing, qualified.size() + 2, "</" + qualified) != 0) {
                at = end;
                continue;
            }
            packet.replace(text, closing - text, value);
            // The search resumes behind the new value, so a value of another length does not upset
            // the positions and the inserted text is not scanned.
            at = text + value.size();
        } else if (space(before)) {
            const auto [valueStart, valueLength] = quotedValue(packet, end);
            if (valueStart == std::string::npos) {
                at = end;
                continue;
            }
            packet.replace(valueStart, valueLength, value);
            at = valueStart + value.size();
        } else {
            // Neither an opening tag nor an attribute: a closing tag, for example, has '/' before
            // the name.
            at = end;
        }
    }
}

}  // namespace

std::string withImageFields(std::string_view packet, const ImageFields& fields) {
    std::string out(packet);
    // Unless both sides are positive, the size fields keep their old values and only the
    // orientation is rewritten.
    const bool sized = fields.width > 0 && fields.height > 0;
    // Prefixes are read from the original packet while out is being edited. That is sound because
    // rewrite changes field values and no namespace declarations.
    for (const std::string& prefix : prefixesOf(packet, tiffNamespace)) {
        rewrite(out, prefix + ":Orientation", std::to_string(fields.orientation));
        if (!sized) continue;
        rewrite(out, prefix + ":ImageWidth", std::to_string(fields.width));
        rewrite(out, prefix + ":ImageLength", std::to_string(fields.height));
    }
    if (sized)
        for (const std::string& prefix : prefixesOf(packet, exifNamespace)) {
            rewrite(out, prefix + ":PixelXDimension", std::to_string(fields.width));
            rewrite(out, prefix + ":PixelYDimension", std::to_string(fields.height));
        }
    return out;
}

// An empty string means that there is no packet to carry: the key is missing, or its value is
// empty or not text.
std::string carriedPacket(const PropertyMap& properties, const ImageFields& fields) {
    const auto found = properties.find(property::xmpPacket);
    if (found == properties.end()) return {};
    const std::string* packet = found->second.text();
    if (!packet || packet->empty()) return {};
    return withImageFields(*packet, fields);
}

void store(PropertyMap& properties, std::span<const std::uint8_t> packet) {
    // Some writers pad the packet with NULs; they are no part of the XML.
    while (!packet.empty() && packet.back() == 0) packet = packet.first(packet.size() - 1);
    // A packet of nothing but NULs stores nothing, so a packet already in the map stays.
    if (packet.empty()) return;
    properties[std::string(property::xmpPacket)] = std::string(packet.begin(), packet.end());
}

std::string outputPacket(const PropertyMap& properties, const ImageFields& fields) {
    std::string carried = carriedPacket(properties, fields);
    return carried.empty() ? serialize(properties) : carried;
}

}  // namespace mirelo::xmp
