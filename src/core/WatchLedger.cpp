// File stamps, the settle step, the folder snapshot and the output ledger.
#include "mirelo/core/JsonReader.h"
#include "mirelo/core/WatchLedger.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <system_error>
#include <unistd.h>

#include "mirelo/core/ProcessingError.h"
#include "mirelo/platform/FileDescriptor.h"
#include "mirelo/platform/FileStat.h"
#include "mirelo/platform/Utf8.h"

namespace mirelo {
namespace {

using json::encodeToText;
using json::within;

// Members go out in path order, the order in which the readers below can append to their maps
// without a search.
void encodeStampMap(json::Writer& w, const std::map<std::string, FileStamp>& map) {
    w.beginObject();
    for (const auto& [path, stamp] : map) {
        w.key(path);
        stamp.encode(w);
    }
    w.endObject();
}

std::map<std::string, FileStamp> decodeStampMap(const json::Value& value) {
    const json::Value& object = json::asObject(value);
    std::map<std::string, FileStamp> map;
    // The object's members come in key order: each goes in at the end without a search.
    for (auto it = object.begin(); it != object.end(); ++it)
        map.emplace_hint(map.end(), it.key(), within(it.key(), [&] { return FileStamp::decode(it.value()); }));
    return map;
}

// The file's object, with the "outputs" value written by `writeOutputs`.
template <class WriteOutputs>
void encodeLedger(json::Writer& w, const WatchLedger& ledger, WriteOutputs&& writeOutputs) {
    w.beginObject();
    // The array alternates IDs and states, so two watches give four elements; decodeLedger reads
    // them back in pairs.
    w.key("states").beginArray();
    for (const auto& [id, state] : ledger.states) {
        w.uuid(id);
        state.encode(w);
    }
    w.endArray();
    w.key("outputs");
    writeOutputs();
    // An absent set leaves the key out, while an empty set is written as an empty array, and
    // decoding keeps that difference.
    if (ledger.replacedSources) {
        w.key("replacedSources").beginArray();
        for (const std::string& path : *ledger.replacedSources) w.string(path);
        w.endArray();
    }
    w.endObject();
}

// The error number is passed by value, so building the exception cannot change it through errno.
[[noreturn]] void failErrno(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Touches ASCII letters only. The bytes of longer UTF-8 characters pass unchanged, which is enough
// for the watched extensions.
std::string lowercasedASCII(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The extension as the platform's path-extension rule gives it: the text after the last "." of the
// file name, when that dot is not the name's first character.
std::string extensionOf(const std::string& name) {
    // "a.tar.gz" gives "gz", while ".jpg" and "photo." give no extension.
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

// Walks a folder tree depth first and gathers the stamps of watched files in one shared result.
// The exclusions are held by reference and must outlive the walk.
struct Walk {
    bool recursive;
    const std::vector<std::string>& excluded;
    const std::optional<std::string>& excludedName;
    Snapshot result;

    void folder(const std::filesystem::path& dir) {
        platform::DirectoryStream handle(::opendir(dir.c_str()));
        // A folder that cannot be opened ends the whole walk with an exception. A partial snapshot
        // would make WatchScanState::observe forget the files that are missing from it.
        if (!handle) failErrno("opendir", dir, errno);
        std::vector<std::string> names;
        for (;;) {
            // readdir returns null both at the end and on an error. Only errno tells them apart,
            // so it must be cleared before the call.
            errno = 0;
            dirent* entry = ::readdir(handle.get());
            if (!entry) {
                if (errno != 0) failErrno("readdir", dir, errno);
                break;
            }
            std::string name = entry->d_name;
            if (name.empty() || name.front() == '.') continue;  // ".", ".." and hidden items
            names.push_back(std::move(name));
        }
        // The folder is closed before the recursion below, so a deep tree does not hold one open
        // descriptor per level.
        handle.reset();
        // readdir promises no order; sorting makes the order of visits repeatable.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::filesystem::path item = dir / name;
            platform::FileAttributes attributes = platform::readFileAttributes(item);
            // Links are dropped before the folder test, so the walk cannot leave the tree through
            // one or run in a loop.
            if (attributes.isSymbolicLink) continue;
            if (attributes.isDirectory) {
                if (!recursive) continue;
                // This name is skipped at any depth below the root, whereas the list in the next
                // test holds full paths.
                if (excludedName && name == *excludedName) continue;
                // Comparing paths as text works because the root is already resolved and no link
                // is followed below it, so items have the same form as the resolved exclusions.
                if (std::find(excluded.begin(), excluded.end(), item.string()) != excluded.end()) continue;
                folder(item);
                continue;
            }
            if (!attributes.isRegularFile) continue;
            if (!isWatchedExtension(lowercasedASCII(extensionOf(name)))) continue;
            result[item.string()] = FileStamp::read(item);
        }
    }
};

}  // namespace

std::string resolvedPath(const std::filesystem::path& path) {
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path);
    std::error_code error;
    // Links are resolved in the part of the path that exists, and a missing tail is kept, so a
    // path can be resolved before its file is there. On an error the path is only tidied as text.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    if (error) return absolute.lexically_normal().string();
    std::string text = resolved.string();
    // weakly_canonical keeps a trailing separator of the input; a resolved path never ends with one.
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Expects the extension in lower case and without its dot, as the folder walk passes it.
bool isWatchedExtension(std::string_view extension) {
    static constexpr std::array<std::string_view, 14> watched{"jpg",  "jpeg", "png", "webp", "avif", "heic", "heif",
                                                              "apng", "gif",  "tif", "tiff", "svg",  "jxl",  "pdf"};
    return std::find(watched.begin(), watched.end(), extension) != watched.end();
}

// MARK: FileStamp

FileStamp FileStamp::read(const std::filesystem::path& url) {
    platform::FileAttributes attributes = platform::readFileAttributes(url);
    return {attributes.size, attributes.modified, attributes.identity};
}

// Size and identity are written as integers: passed through a double, a value above 2^53 could
// lose its low digits.
void FileStamp::encode(json::Writer& w) const {
    w.beginObject();
    w.key("size").unsignedInteger(size);
    w.key("modified").number(modified);
    w.key("identity").unsignedInteger(identity);
    w.endObject();
}

FileStamp FileStamp::decode(const json::Value& value) {
    json::Object o(value);
    FileStamp stamp;
    stamp.size = o.unsignedInteger("size");
    stamp.modified = o.number("modified");
    stamp.identity = o.unsignedInteger("identity");
    return stamp;
}

// MARK: WatchScanState

std::vector<std::filesystem::path> WatchScanState::observe(const Snapshot& snapshot, Date now, bool includeExisting,
                                                           const std::map<std::string, FileStamp>& ownOutputs,
                                                           double stableFor) {
    // includeExisting matters in the first scan only. When it is false, the files already there
    // are taken as seen and nothing is reported; when it is true, they go through the same wait as
    // new ones.
    if (!initialized) {
        initialized = true;
        if (!includeExisting) {
            seen = snapshot;
            return {};
        }
    }
    // A file seen by an earlier build that stored its name outside UTF-8 with U+FFFD keeps counting as seen.
    for (const auto& [path, stamp] : snapshot) {
        if (utf8::isValid(path) || seen.contains(path)) continue;
        // The stamp must be copied to the real path before the next step, which drops the replaced
        // spelling unless a file really bears that name.
        if (const auto old = findRecorded(seen, path); old != seen.end()) seen[path] = old->second;
    }
    // Files that are gone are forgotten, so one that is deleted and later put back is judged as
    // new, even with the same stamp.
    std::erase_if(seen, [&](const auto& entry) { return !snapshot.contains(entry.first); });
    std::erase_if(pending, [&](const auto& entry) { return !snapshot.contains(entry.first); });

    std::vector<std::filesystem::path> ready;
    for (const auto& [path, stamp] : snapshot) {  // std::map: ascending path order
        // A file that changed and then got its seen stamp back stops waiting here and is not
        // reported again.
        if (auto it = seen.find(path); it != seen.end() && it->second == stamp) {
            pending.erase(path);
            continue;
        }
        // An output of this program is marked seen without being reported, which keeps it from
        // becoming input in turn. The stamp must match as well, so an output changed later is
        // treated like any other file.
        if (auto it = findRecorded(ownOutputs, path); it != ownOutputs.end() && it->second == stamp) {
            seen[path] = stamp;
            pending.erase(path);
            continue;
        }
        // An empty file is neither seen nor pending, so its wait begins at the first scan that
        // finds content.
        if (stamp.size == 0) {
            pending.erase(path);
            continue;
        }
        // With stableFor at 2, a file first met at 10.0 is still held at 11.5 and is ready at
        // 12.0, provided its stamp is the same in each scan between.
        if (auto it = pending.find(path); it != pending.end() && it->second.stamp == stamp) {
            if (now - it->second.since >= stableFor) {
                ready.emplace_back(path);
                // Marking the file as seen when it is handed out means that the same stamp is not
                // reported twice.
                seen[path] = stamp;
                pending.erase(it);
            }
            continue;
        }
        // A new or changed stamp starts the wait from now. A file therefore needs at least two
        // scans to become ready, even when stableFor is 0.
        pending[path] = Pending{stamp, now};
    }
    return ready;
}

void WatchScanState::encode(json::Writer& w) const {
    w.beginObject();
    w.key("initialized").boolean(initialized);
    w.key("seen");
    encodeStampMap(w, seen);
    w.key("pending").beginObject();
    for (const auto& [path, entry] : pending) {
        w.key(path).beginObject();
        w.key("stamp");
        entry.stamp.encode(w);
        w.key("since").number(entry.since);
        w.endObject();
    }
    w.endObject();
    w.endObject();
}

WatchScanState WatchScanState::decode(const json::Value& value) {
    json::Object o(value);
    WatchScanState state;
    state.initialized = o.boolean("initialized");
    // The labels given to within nest, so a faulty entry is read under "seen" and then its own
    // path.
    state.seen = within("seen", [&] { return decodeStampMap(o.at("seen")); });
    within("pending", [&] {
        const json::Value& object = json::asObject(o.at("pending"));
        for (auto it = object.begin(); it != object.end(); ++it) {
            within(it.key(), [&] {
                json::Object entry(it.value());
                Pending p;
                p.stamp = within("stamp", [&] { return FileStamp::decode(entry.at("stamp")); });
                p.since = entry.number("since");
                state.pending.emplace(it.key(), p);
            });
        }
    });
    return state;
}

// MARK: WatchLedger

WatchLedger::Record WatchLedger::recordFor(const std::filesystem::path& output,
                                           const std::optional<std::filesystem::path>& source) {
    Record record;
    record.output = resolvedPath(output);
    // The stamp is read from disk at this point, so the output must already be written.
    record.stamp = FileStamp::read(output);
    // Both paths are compared in resolved form, so a source reached through a link still counts as
    // replaced when the output lands on the same file.
    record.replacedSource = source && resolvedPath(*source) == record.output;
    return record;
}

// Stores the latest stamp for the path and keeps the set of replaced sources in step with it.
void WatchLedger::apply(const Record& record) {
    outputs[record.output] = record.stamp;
    if (record.replacedSource) {
        // The set comes into being with the first replacement, so a ledger that has had none is
        // saved without the key.
        if (!replacedSources) replacedSources.emplace();
        replacedSources->insert(record.output);
    } else if (replacedSources) {
        // A path that once replaced its source loses that mark when a later output there does not.
        replacedSources->erase(record.output);
    }
}

std::string WatchLedger::recordOutput(const std::filesystem::path& output,
                                      const std::optional<std::filesystem::path>& source) {
    Record record = recordFor(output, source);
    apply(record);
    return std::move(record.output);
}

template <class Value>
typename std::map<std::string, Value>::const_iterator findRecorded(const std::map<std::string, Value>& map,
                                                                   const std::string& path) {
    const auto found = map.find(path);
    // For valid UTF-8 the exact lookup is final. Other paths get a second lookup in the U+FFFD
    // spelling, under which an older record may be stored.
    if (found != map.end() || utf8::isValid(path)) return found;
    return map.find(utf8::replacingInvalidBytes(path));
}
// The template's body is in this source file, so other files can link only to the instantiation
// named here.
template std::map<std::string, FileStamp>::const_iterator findRecorded(const std::map<std::string, FileStamp>&,
                                                                       const std::string&);

// True for a recorded output that replaced no source and still has its recorded stamp. An output
// that was edited since, or cannot be read, counts as not generated.
bool WatchLedger::isGeneratedOutput(const std::filesystem::path& url) const {
    const auto recorded = findRecorded(outputs, resolvedPath(url));
    if (recorded == outputs.end()) return false;
    // The lookup uses the recorded key, not the path of the call, because the two differ when the
    // U+FFFD spelling was the one found.
    if (replacedSources && replacedSources->contains(recorded->first)) return false;
    try {
        return FileStamp::read(url) == recorded->second;
    } catch (const std::exception&) {
        return false;
    }
}

Snapshot WatchLedger::snapshot(const std::filesystem::path& root, bool recursive,
                               const std::vector<std::filesystem::path>& excludedDirectories,
                               const std::optional<std::string>& excludedName) {
    std::string rootPath = resolvedPath(root);
    platform::FileAttributes attributes = platform::readFileAttributesFollowingLinks(rootPath);
    if (!attributes.isDirectory || ::access(rootPath.c_str(), R_OK) != 0) throw ProcessingError::folderUnavailable();
    std::vector<std::string> excluded;
    for (const auto& directory : excludedDirectories) excluded.push_back(resolvedPath(directory));
    // The walk tests exclusions on the items inside a folder and not on its starting folder, so an
    // excluded root must be caught here.
    if (std::find(excluded.begin(), excluded.end(), rootPath) != excluded.end()) return {};
    Walk walk{recursive, excluded, excludedName, {}};
    walk.folder(rootPath);
    // The result is a member of a local object, which a plain return would copy; the explicit move
    // avoids that for a large folder.
    return std::move(walk.result);
}

void WatchLedger::encode(json::Writer& w) const {
    // WatchLedgerEncoder uses the same frame, so both ways of saving share the layout around the
    // outputs.
    encodeLedger(w, *this, [&] { encodeStampMap(w, outputs); });
}

namespace {

// The file's object with its outputs from `readOutputs`, in the order decode checks them in.
template <class ReadOutputs>
WatchLedger decodeLedger(const json::Object& o, ReadOutputs&& readOutputs) {
    WatchLedger ledger;
    const json::Value& states = o.array("states");
    std::size_t count = json::arraySize(states);
    // The loop reads elements i and i + 1 together, so an odd count would reach past the end.
    if (count % 2 != 0) throw json::DecodeError("states: odd number of elements");
    for (std::size_t i = 0; i < count; i += 2) {
        // The label is the index of the ID, so a fault in the second pair is told under
        // "states[2]". An ID that occurs twice keeps its last state.
        within("states[" + std::to_string(i) + "]", [&] {
            Uuid id = json::asUuid(json::arrayElement(states, i));
            ledger.states[id] = WatchScanState::decode(json::arrayElement(states, i + 1));
        });
    }
    // The outputs are taken after the states even when they were read from the text earlier, so a
    // fault in the states is told first on either path.
    ledger.outputs = within("outputs", readOutputs);
    if (const json::Value* replaced = o.find("replacedSources")) {
        within("replacedSources", [&] {
            std::set<std::string> paths;
            for (std::size_t i = 0; i < json::arraySize(*replaced); ++i)
                paths.insert(json::asString(json::arrayElement(*replaced, i)));
            ledger.replacedSources = std::move(paths);
        });
    }
    return ledger;
}

// An "outputs" object read from the text into its map, as decodeStampMap reads it from the value tree.
// A stamp that does not decode is kept as its error, which the same path's last stamp replaces; the
// errors are told in path order after the document has read, as decodeStampMap would tell them.
class OutputsReading {
public:
    // Reads the whole object at once, so the reader must stand at its start; decodeText tests this
    // beforehand.
    explicit OutputsReading(json::Reader& reader) {
        reader.object([&](std::string&& path) { read(reader, std::move(path)); });
    }

    std::map<std::string, FileStamp> take() {
        // The failures are sorted by path, so the one told is the first in path order and not the
        // first in the text. The outputs are moved out, so take is meant for a single call.
        if (!failures_.empty()) {
            const auto& first = *failures_.begin();
            within(first.first, [&] { throw json::DecodeError(first.second); });
        }
        return std::move(outputs_);
    }

private:
    void read(json::Reader& reader, std::string&& path) {
        std::string failure;
        const std::optional<FileStamp> stamp = readStamp(reader, failure);
        if (!stamp) {
            // A faulty stamp also removes an earlier good one of the same path, so a path is in
            // one of the two maps at most.
            outputs_.erase(path);
            failures_.insert_or_assign(std::move(path), std::move(failure));
            return;
        }
        // A good stamp cancels an earlier failure. This has to come before path is moved into the
        // map below.
        if (!failures_.empty()) failures_.erase(path);
        // The writer keeps path order: a path after the last one goes in at the end without a search.
        const std::size_t count = outputs_.size();
        // If the path is already there, the map keeps its old entry and its size. The unchanged
        // count reveals the repetition without a second search.
        const auto entry = outputs_.emplace_hint(outputs_.end(), std::move(path), *stamp);
        if (outputs_.size() == count) entry->second = *stamp;  // a repeated path keeps its last stamp
    }

    // The stamp's three members read as scalars; anything else (a missing or null member, a number that
    // is not a plain unsigned integer, a value that is not an object) goes through FileStamp::decode,
    // which decides as it does for the value tree. No stamp, and its error in `failure`, when it does not
    // decode; an error of the text itself is thrown.
    static std::optional<FileStamp> readStamp(json::Reader& reader, std::string& failure) {
        json::Value tree;
        if (reader.atObject()) {
            // These start as null, so a missing member and a null one look alike from here on.
            json::Value size, modified, identity;
            reader.object([&](std::string&& key) {
                json::Value value = reader.value();
                if (key == "size") size = std::move(value);
                else if (key == "modified") modified = std::move(value);
                else if (key == "identity") identity = std::move(value);
            });
            // The usual stamp is built directly and needs no object tree. The type tests come
            // first because get would convert a number of another kind instead of refusing it.
            if (size.is_number_unsigned() && modified.is_number() && identity.is_number_unsigned())
                return FileStamp{size.get<std::uint64_t>(), json::asNumber(modified), identity.get<std::uint64_t>()};
            tree = json::Value::object();
            if (!size.is_null()) tree["size"] = std::move(size);
            if (!modified.is_null()) tree["modified"] = std::move(modified);
            if (!identity.is_null()) tree["identity"] = std::move(identity);
        } else {
            tree = reader.value();
        }
        try {
            return FileStamp::decode(tree);
        } catch (const json::DecodeError& error) {
            failure = error.what();
            return std::nullopt;
        }
    }

    std::map<std::string, FileStamp> outputs_;
    std::map<std::string, std::string> failures_;  // path -> the decode error of its last stamp
};

}  // namespace

WatchLedger WatchLedger::decode(const json::Value& value) {
    json::Object o(value);
    return decodeLedger(o, [&] { return decodeStampMap(o.at("outputs")); });
}

WatchLedger WatchLedger::decodeText(std::string_view text) {
    json::Reader reader(text);
    // Text that does not start with an object goes to the value tree, so it fails there in the
    // same way as in decode.
    if (!reader.atObject()) return decode(json::parse(text));
    json::Value members = json::Value::object();  // all but an "outputs" object, read on its own
    std::optional<OutputsReading> outputs;
    reader.object([&](std::string&& key) {
        // A repeated key keeps its last value, as in the value tree.
        if (key == "outputs" && reader.atObject()) {
            // An earlier "outputs" that was not an object is dropped here, and line by line the
            // reverse case below drops an earlier object, so the last one wins.
            members.erase(key);
            outputs.emplace(reader);
            return;
        }
        if (key == "outputs") outputs.reset();
        members[std::move(key)] = reader.value();
    });
    reader.end();
    const json::Object o(members);
    // Without an outputs object the key is missing or has another type; the tree route then gives
    // the same error as decode.
    if (!outputs) return decodeLedger(o, [&] { return decodeStampMap(o.at("outputs")); });
    return decodeLedger(o, [&] { return outputs->take(); });
}

void WatchLedger::Record::encode(json::Writer& w) const {
    w.beginObject();
    w.key("output").string(output);
    w.key("stamp");
    stamp.encode(w);
    w.key("replacedSource").boolean(replacedSource);
    w.endObject();
}

WatchLedger::Record WatchLedger::Record::decode(const json::Value& value) {
    json::Object o(value);
    Record record;
    record.output = o.string("output");
    record.stamp = within("stamp", [&] { return FileStamp::decode(o.at("stamp")); });
    record.replacedSource = o.boolean("replacedSource");
    return record;
}

namespace {

// Encodes one member as an object and cuts off its braces, so {"a":{…}} becomes "a":{…}. Going
// through the writer leaves the escaping of the path to it, and the pieces can be joined with
// commas.
std::string encodedMember(const std::string& path, const FileStamp& stamp) {
    json::Writer w;
    w.beginObject().key(path);
    stamp.encode(w);
    w.endObject();
    const std::string& text = w.text();
    return text.substr(1, text.size() - 2);  // without the object's braces
}

}  // namespace

// Encodes all outputs afresh. Positions in members_ then follow path order again, which additions
// made by encode do not maintain.
void WatchLedgerEncoder::rebuild(const WatchLedger& ledger) {
    joinedCurrent_ = false;
    members_.clear();
    index_.clear();
    members_.reserve(ledger.outputs.size());
    for (const auto& [path, stamp] : ledger.outputs) {
        index_.emplace_hint(index_.end(), path, members_.size());
        members_.push_back({stamp, encodedMember(path, stamp)});
    }
}

// Returns the ledger's full text but encodes only the outputs that are new or have another stamp
// since the last call. The kept pieces are compared with the ledger each time, so the caller need
// not report changes.
std::string WatchLedgerEncoder::encode(const WatchLedger& ledger) {
    // Walk the outputs and the kept index together (both in path order). An output that is gone
    // cannot be taken out of the kept text cheaply, and never happens in practice: start again then.
    auto kept = index_.begin();
    bool removed = false;
    for (const auto& [path, stamp] : ledger.outputs) {
        // A kept path that sorts before the current one has no match in the ledger, so an output
        // was removed.
        if (kept != index_.end() && kept->first < path) {
            removed = true;
            break;
        }
        if (kept != index_.end() && kept->first == path) {
            Member& member = members_[kept->second];
            if (!(member.stamp == stamp)) {
                member = {stamp, encodedMember(path, stamp)};
                joinedCurrent_ = false;
            }
            ++kept;
        } else {
            // New text is appended and only the index keeps path order. With /a and /c kept,
            // adding /b gives the positions 0, 2 and 1, and the text lists /a, /c, /b.
            index_.emplace_hint(kept, path, members_.size());
            members_.push_back({stamp, encodedMember(path, stamp)});
            joinedCurrent_ = false;
        }
    }
    // Kept paths left over after the walk were removed from the end of the ledger, which the loop
    // cannot notice. rebuild also overwrites whatever the loop had updated before it stopped.
    if (removed || kept != index_.end()) rebuild(ledger);
    return assemble(ledger);
}

std::string WatchLedgerEncoder::assemble(const WatchLedger& ledger) {
    // When only the states or replaced sources changed, the joined outputs from the last call are
    // used again.
    if (!joinedCurrent_) {
        std::size_t size = 0;
        // The extra byte per member makes room for its comma.
        for (const Member& member : members_) size += member.text.size() + 1;
        joined_.clear();
        joined_.reserve(size);
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (i) joined_.push_back(',');
            joined_ += members_[i].text;
        }
        joinedCurrent_ = true;
    }
    json::Writer w;
    w.reserve(joined_.size() + 4096);
    // The states and replaced sources are encoded anew at each call; the outputs alone come from
    // the kept text.
    encodeLedger(w, ledger, [&] {
        w.raw("{");
        w.appendRaw(joined_);
        w.appendRaw("}");
    });
    return w.take();
}

std::string toJson(const FileStamp& value) { return encodeToText(value); }
std::string toJson(const WatchScanState& value) { return encodeToText(value); }
// Encodes every output at each call. For repeated saves of one ledger, WatchLedgerEncoder avoids
// that work, though its outputs may stand in another order.
std::string toJson(const WatchLedger& value) { return encodeToText(value); }
std::string toJson(const WatchLedger::Record& value) { return encodeToText(value); }

}  // namespace mirelo
