// A scan of XMP text for PDF/A and PDF/X identification properties under the prefixes bound to their schemas.
#include "XmpConformance.h"

#include <string>
#include <vector>

namespace mirelo::native::pdf {
namespace {

constexpr std::string_view pdfaIdentificationSchema = "http://www.aiim.org/pdfa/ns/id/";
constexpr std::string_view pdfxIdentificationSchema = "http://www.npes.org/pdfx/ns/id/";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t skipSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && isSpace(text[at])) ++at;
    return at;
}

struct Binding {
    std::string prefix;  // empty for a default namespace
    std::string_view uri;
};

// Every xmlns declaration of the packet, wherever it stands; scoping is ignored, which can only find more claims.
std::vector<Binding> bindings(std::string_view text) {
    std::vector<Binding> found;
    for (std::size_t at = text.find("xmlns"); at != std::string_view::npos; at = text.find("xmlns", at + 5)) {
        if (at > 0 && !isSpace(text[at - 1])) continue;
        std::size_t p = at + 5;
        std::string prefix;
        if (p < text.size() && text[p] == ':') {
            const std::size_t start = ++p;
            while (p < text.size() && !isSpace(text[p]) && text[p] != '=') ++p;
            prefix.assign(text.substr(start, p - start));
            if (prefix.empty()) continue;
        }
        p = skipSpace(text, p);
        if (p >= text.size() || text[p] != '=') continue;
        p = skipSpace(text, p + 1);
        if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) continue;
        const std::size_t close = text.find(text[p], p + 1);
        if (close == std::string_view::npos) break;
        found.push_back({std::move(prefix), text.substr(p + 1, close - p - 1)});
    }
    return found;
}

// `name` used as an element (after "<") or, when `asAttribute`, as an attribute (after white space, before "=").
bool usesName(std::string_view text, const std::string& name, bool asAttribute) {
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        if (at == 0) continue;
        const char before = text[at - 1];
        const std::size_t after = skipSpace(text, at + name.size());
        if (after >= text.size()) break;
        const char next = text[after];
        if (before == '<' && (after > at + name.size() || next == '>' || next == '/')) return true;
        if (asAttribute && isSpace(before) && next == '=') return true;
    }
    return false;
}

}  // namespace

bool xmpClaimsConformance(std::string_view packet) {
    for (const Binding& binding : bindings(packet)) {
        // An attribute without a prefix is in no namespace, so a default binding only qualifies elements.
        const bool prefixed = !binding.prefix.empty();
        const std::string qualifier = prefixed ? binding.prefix + ":" : std::string();
        if (binding.uri == pdfaIdentificationSchema && usesName(packet, qualifier + "part", prefixed)) return true;
        if (binding.uri == pdfxIdentificationSchema && usesName(packet, qualifier + "GTS_PDFXVersion", prefixed))
            return true;
    }
    return false;
}

}  // namespace mirelo::native::pdf
