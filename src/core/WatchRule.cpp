// Watch rules, their stored form, and folder access through bookmarks.
#include "mirelo/core/Json.h"
#include "mirelo/core/WatchRule.h"

#include "mirelo/platform/Bookmark.h"

namespace mirelo {

// Turns a rule into JSON and back, and separately turns a stored bookmark into a usable path. Both
// directions must agree on key names and on which keys may be absent, while key order matters only
// for the written text. Resolving is left out of decoding, so a rule whose folder is gone still
// loads.
void WatchRule::encode(json::Writer& w) const {
    w.beginObject();
    w.key("id").uuid(id);
    w.key("folderPath").string(folderPath);
    // Without a bookmark the key is left out rather than written as null; decode reads either form
    // as no value.
    if (bookmark) w.key("bookmark").data(*bookmark);
    w.key("presetID").uuid(presetID);
    w.key("recursive").boolean(recursive);
    w.key("includeExisting").boolean(includeExisting);
    w.key("enabled").boolean(enabled);
    if (outputBookmark) w.key("outputBookmark").data(*outputBookmark);
    w.key("outputPath").string(outputPath);
    w.endObject();
}

// Apart from the two bookmarks, a missing or null key throws DecodeError instead of keeping the
// member's default.
WatchRule WatchRule::decode(const json::Value& value) {
    json::Object o(value);
    WatchRule rule;
    rule.id = o.uuid("id");
    rule.folderPath = o.string("folderPath");
    rule.bookmark = o.optionalData("bookmark");
    rule.presetID = o.uuid("presetID");
    rule.recursive = o.boolean("recursive");
    rule.includeExisting = o.boolean("includeExisting");
    rule.enabled = o.boolean("enabled");
    rule.outputBookmark = o.optionalData("outputBookmark");
    rule.outputPath = o.string("outputPath");
    return rule;
}

std::string toJson(const WatchRule& value) { return json::encodeToText(value); }

namespace FolderAccess {

std::filesystem::path resolve(const std::optional<Bytes>& bookmark) {
    if (!bookmark) throw ProcessingError::folderUnavailable();
    platform::ResolvedBookmark resolved = platform::resolveBookmark(*bookmark);
    // A stale bookmark fails even though it came with a path, so callers never get that path.
    if (resolved.stale) throw ProcessingError::folderUnavailable();
    return resolved.path;
}

}  // namespace FolderAccess

}  // namespace mirelo
