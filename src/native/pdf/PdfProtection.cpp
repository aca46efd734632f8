// Marks every image reachable through resources that page content does not own.
#include "PdfProtection.h"

namespace mirelo::native::pdf {
namespace {

// Scans the document's objects for resource dictionaries that belong neither to page nodes nor to
// forms drawn by page content, and collects the images reachable from them. Annotation appearances
// are walked whatever object holds them. The walks share one visited set, so an XObject is handled
// once however many paths lead to it. The set of drawn forms has to be complete before this runs,
// or images of a drawn form would be protected as well.
bool isName(QPDFObjectHandle object, const char* name) { return object.isName() && object.getName() == name; }

// Walks resources down through nested XObjects with an explicit stack, so deep chains cannot exhaust the stack.
void protectImages(QPDFObjectHandle resources, ObjectSet& protectedSet, ObjectSet& visited) {
    std::vector<QPDFObjectHandle> pending{std::move(resources)};
    while (!pending.empty()) {
        QPDFObjectHandle current = std::move(pending.back());
        pending.pop_back();
        if (!current.isDictionary()) continue;
        QPDFObjectHandle xobjects = current.getKey("/XObject");
        if (!xobjects.isDictionary()) continue;
        for (auto& [name, entry] : xobjects.ditems()) {
            // Marking before descending ends cycles: if A lists B and B lists A, the second visit
            // to A stops here.
            if (!entry.isStream() || !visited.insert(entry.getObjGen()).second) continue;
            QPDFObjectHandle dictionary = entry.getDict();
            if (isName(dictionary.getKey("/Subtype"), "/Image"))
                protectedSet.insert(entry.getObjGen());
            else
                pending.push_back(dictionary.getKey("/Resources"));
        }
    }
}

void protectAppearances(QPDFObjectHandle appearances, ObjectSet& protectedSet, ObjectSet& visited) {
    for (auto& [name, entry] : appearances.ditems()) {
        if (entry.isStream()) {
            protectImages(entry.getDict().getKey("/Resources"), protectedSet, visited);
        } else if (entry.isDictionary()) {
            // An appearance entry may hold one stream per state, such as on and off, instead of a
            // single stream.
            for (auto& [state, appearance] : entry.ditems())
                if (appearance.isStream())
                    protectImages(appearance.getDict().getKey("/Resources"), protectedSet, visited);
        }
    }
}

}  // namespace

ObjectSet protectedImages(QPDF& pdf, const ObjectSet& formsDrawn) {
    ObjectSet protectedSet;
    ObjectSet visited;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        const bool stream = object.isStream();
        QPDFObjectHandle dictionary = stream ? object.getDict() : object;
        if (!dictionary.isDictionary()) continue;
        QPDFObjectHandle type = dictionary.getKey("/Type");
        const bool pageNode = isName(type, "/Page") || isName(type, "/Pages");
        // Being drawn exempts a form only as a starting point: if a pattern's resources list that
        // form, the walk still enters it and protects its images.
        if (!pageNode && !(stream && formsDrawn.contains(object.getObjGen())))
            protectImages(dictionary.getKey("/Resources"), protectedSet, visited);
        QPDFObjectHandle appearances = dictionary.getKey("/AP");
        if (appearances.isDictionary()) protectAppearances(appearances, protectedSet, visited);
    }
    return protectedSet;
}

}  // namespace mirelo::native::pdf
