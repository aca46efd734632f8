// Presets, output definitions, processing options and output naming.
#include "mirelo/core/Json.h"
#include "mirelo/core/Preset.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>
#include <unordered_set>

namespace mirelo {
namespace {

// Defines what a preset produces: its stored form, the outputs of the built-in schemes, the rules
// it must meet and the filename of an output. Enums are stored as words from tables indexed by
// enumerator number, which this search turns back into an enumerator, or nullopt for an unknown
// word. Decoding checks the form of single fields, while Preset::validate checks how they fit
// together and has to be called separately. For a filename, an OutputNamingContext supplies the
// sequence number and local time, and OutputSpec combines them with its suffix or custom name
// according to the filename mode.
template <class E, std::size_t N>
std::optional<E> fromTable(const std::array<std::string_view, N>& table, std::string_view raw) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == raw) return static_cast<E>(i);
    return std::nullopt;
}

// The position of a word is the number of its enumerator, so reordering a table or its enum alone
// would change the meaning of stored presets. The words themselves are the stored form and have to
// stay stable too.
constexpr std::array<std::string_view, 3> saveModeRaw{"original", "ask", "fixed"};
constexpr std::array<std::string_view, 2> collisionRaw{"keepBoth", "skip"};
constexpr std::array<std::string_view, 4> filenameModeRaw{"original", "customVariables", "custom", "dateTime"};
constexpr std::array<std::string_view, 5> variableRaw{"index", "size", "width", "height", "date"};
constexpr std::array<std::string_view, 5> schemeRaw{"icons", "web", "share", "social", "product"};

// Pads to at least three digits and never cuts: 7 gives "007", 1234 gives "1234". The buffer has
// room for the longest 64-bit number with its sign.
std::string threeDigits(std::int64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%03" PRId64, value);
    return buffer;
}

// The search resumes after the inserted value, so a value that contains the token is not expanded
// again and the loop ends. An empty token would match at every position without end, hence the
// early return.
void replaceAll(std::string& text, std::string_view token, std::string_view value) {
    if (token.empty()) return;
    std::size_t at = 0;
    while ((at = text.find(token, at)) != std::string::npos) {
        text.replace(at, token.size(), value);
        at += value.size();
    }
}

// The explicit length of 3 keeps the NUL in the set; a view built from the literal alone would
// stop before it and look for just the slash and the colon.
bool holdsForbidden(std::string_view text) {
    return text.find_first_of(std::string_view("/:\0", 3)) != std::string_view::npos;
}

}  // namespace

std::string_view rawValue(SaveMode mode) { return saveModeRaw[static_cast<std::size_t>(mode)]; }
std::optional<SaveMode> saveModeFromRaw(std::string_view raw) { return fromTable<SaveMode>(saveModeRaw, raw); }
std::string_view rawValue(CollisionPolicy policy) { return collisionRaw[static_cast<std::size_t>(policy)]; }
std::optional<CollisionPolicy> collisionPolicyFromRaw(std::string_view raw) {
    return fromTable<CollisionPolicy>(collisionRaw, raw);
}
std::string_view rawValue(FilenameMode mode) { return filenameModeRaw[static_cast<std::size_t>(mode)]; }
std::optional<FilenameMode> filenameModeFromRaw(std::string_view raw) {
    return fromTable<FilenameMode>(filenameModeRaw, raw);
}
// The other two modes ignore the suffix when they build a name, so validate uses this test to
// leave an unused suffix unchecked.
bool usesSuffix(FilenameMode mode) { return mode == FilenameMode::original || mode == FilenameMode::customVariables; }
bool usesCustomName(FilenameMode mode) { return mode == FilenameMode::customVariables || mode == FilenameMode::custom; }
std::string_view rawValue(FilenameVariable variable) { return variableRaw[static_cast<std::size_t>(variable)]; }
std::string token(FilenameVariable variable) { return "{" + std::string(rawValue(variable)) + "}"; }
std::string_view rawValue(OutputScheme scheme) { return schemeRaw[static_cast<std::size_t>(scheme)]; }
std::optional<OutputScheme> outputSchemeFromRaw(std::string_view raw) {
    return fromTable<OutputScheme>(schemeRaw, raw);
}

// JPEG is the one format whose extension differs from its stored word.
std::string_view fileExtension(ImageFormat format) {
    return format == ImageFormat::jpeg ? std::string_view("jpg") : rawValue(format);
}

// MARK: Output schemes

std::vector<OutputSpec> makeOutputs(OutputScheme scheme) {
    // Holds what varies between the outputs of a scheme. Fields of OutputSpec that have no column
    // here keep their defaults.
    struct Row {
        std::string name;
        OutputFormat format;
        std::int64_t width;
        std::optional<std::int64_t> height;
        std::string suffix;
    };
    std::vector<Row> rows;
    switch (scheme) {
        case OutputScheme::icons:
            // One square PNG per size: 512 becomes "Icon 512", 512 by 512, with the suffix "-512".
            // The size in the suffix keeps the names of the six files apart.
            for (std::int64_t size : {512, 256, 128, 64, 32, 16})
                rows.push_back({"Icon " + std::to_string(size), OutputFormat::png, size, size,
                                "-" + std::to_string(size)});
            break;
        case OutputScheme::web:
            rows = {{"Web Large", OutputFormat::webp, 1600, std::nullopt, "-1600"},
                    {"Web Medium", OutputFormat::webp, 1200, std::nullopt, "-1200"},
                    {"Web Small", OutputFormat::webp, 800, std::nullopt, "-800"},
                    {"Thumbnail", OutputFormat::webp, 400, std::nullopt, "-thumb"}};
            break;
        case OutputScheme::share:
            rows = {{"Share", OutputFormat::jpeg, 1600, std::nullopt, "-share"},
                    {"Share Small", OutputFormat::jpeg, 1080, std::nullopt, "-small"}};
            break;
        case OutputScheme::social:
            rows = {{"Portrait", OutputFormat::jpeg, 1080, 1440, "-3x4"},
                    {"Square", OutputFormat::jpeg, 1080, 1080, "-square"},
                    {"Landscape", OutputFormat::jpeg, 1200, 675, "-16x9"},
                    {"Story", OutputFormat::jpeg, 1080, 1920, "-story"}};
            break;
        case OutputScheme::product:
            rows = {{"Product Main", OutputFormat::jpeg, 1200, 1200, "-1200"},
                    {"Product Standard", OutputFormat::jpeg, 800, 800, "-800"}};
            break;
    }
    std::vector<OutputSpec> outputs;
    outputs.reserve(rows.size());
    for (const Row& row : rows) {
        OutputSpec output;
        output.name = row.name;
        output.format = row.format;
        // Scheme outputs use dimensions mode even without a height, so the whole-number test in
        // Preset::validate, which covers the width and height modes, does not apply to them.
        output.resize = ResizeSpec{ResizeMode::dimensions, 100, row.width, row.height};
        output.suffix = row.suffix;
        outputs.push_back(std::move(output));
    }
    return outputs;
}

// MARK: Processing options

void ProcessingOptions::encode(json::Writer& w) const {
    w.beginObject();
    w.key("collision").string(rawValue(collision));
    w.key("keepMetadata").boolean(keepMetadata);
    w.key("matteHex").string(matteHex);
    w.key("allowUpscale").boolean(allowUpscale);
    w.key("resizeFit").string(rawValue(resizeFit));
    w.endObject();
}

ProcessingOptions ProcessingOptions::decode(const json::Value& value) {
    json::Object o(value);
    // Starts from the defaults and overwrites just the fields that are present, so a document that
    // lacks some of these keys still decodes.
    ProcessingOptions options;
    if (auto v = o.optionalEnumeration<CollisionPolicy>("collision", collisionPolicyFromRaw)) options.collision = *v;
    if (auto v = o.optionalBoolean("keepMetadata")) options.keepMetadata = *v;
    if (auto v = o.optionalString("matteHex")) options.matteHex = *v;
    if (auto v = o.optionalBoolean("allowUpscale")) options.allowUpscale = *v;
    if (auto v = o.optionalEnumeration<ResizeFit>("resizeFit", resizeFitFromRaw)) options.resizeFit = *v;
    return options;
}

// MARK: Naming context

OutputNamingContext OutputNamingContext::make(std::int64_t sequence, Date date) {
    // localtime_r is not required to load the time zone itself, so tzset runs before the first
    // conversion. The static initializer runs it once, even when several threads arrive together.
    static const bool zoneLoaded = [] {
        tzset();
        return true;
    }();
    (void)zoneLoaded;
    // A plain cast rounds toward zero, which would move a time before 1970 forward: -0.5 would
    // become 0, while floor gives -1.
    double unix = std::floor(unixSeconds(date));
    std::time_t seconds = static_cast<std::time_t>(unix);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[32];
    // tm_year counts from 1900 and tm_mon from 0. Local time 14:07:09 on 5 March 2024 gives
    // "20240305140709", the 14 digits isValid expects.
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return {sequence, buffer};
}

bool OutputNamingContext::isValid() const {
    // Tests the shape, not the calendar: fourteen digits pass even if they name no real date.
    // Neither make nor decode calls this, so a caller that depends on it has to ask.
    if (sequence < 1 || timestamp.size() != 14) return false;
    for (char c : timestamp)
        if (c < '0' || c > '9') return false;
    return true;
}

void OutputNamingContext::encode(json::Writer& w) const {
    w.beginObject();
    w.key("sequence").integer(sequence);
    w.key("timestamp").string(timestamp);
    w.endObject();
}

OutputNamingContext OutputNamingContext::decode(const json::Value& value) {
    json::Object o(value);
    OutputNamingContext context;
    context.sequence = o.integer("sequence");
    context.timestamp = o.string("timestamp");
    return context;
}

// MARK: Output definition

bool OutputSpec::usesVariableNaming() const {
    // Tells validate whether names can vary from run to run. customVariables counts as variable
    // even when its suffix holds no token. In original mode both the flag and a known token are
    // needed: with the flag set, "-{width}" is variable and "-web" is not.
    switch (filenameMode) {
        case FilenameMode::customVariables: return true;
        case FilenameMode::custom:
        case FilenameMode::dateTime: return false;
        case FilenameMode::original:
            if (!suffixUsesVariables) return false;
            for (FilenameVariable variable : allFilenameVariables)
                if (suffix.find(token(variable)) != std::string::npos) return true;
            return false;
    }
    return false;
}

std::string OutputSpec::expandedSuffix(const OutputNamingContext& naming, std::optional<std::int64_t> width,
                                       std::optional<std::int64_t> height) const {
    // Works on a copy, one variable after another. With sequence 7 and a size of 1200 by 675,
    // "-{index}-{size}" becomes "-007-" plus the remaining token, then "-007-1200x675".
    std::string text = suffix;
    for (FilenameVariable variable : allFilenameVariables) {
        // Stays empty when a dimension is unknown, and the token is then left in the text: without
        // a height, "-{size}" remains "-{size}" instead of turning into a bare "-".
        std::optional<std::string> replacement;
        switch (variable) {
            case FilenameVariable::index: replacement = threeDigits(naming.sequence); break;
            case FilenameVariable::size:
                if (width && height) replacement = std::to_string(*width) + "x" + std::to_string(*height);
                break;
            case FilenameVariable::width:
                if (width) replacement = std::to_string(*width);
                break;
            case FilenameVariable::height:
                if (height) replacement = std::to_string(*height);
                break;
            // The first eight characters of the timestamp are year, month and day:
            // "20240305140709" gives "20240305".
            case FilenameVariable::date: replacement = naming.timestamp.substr(0, 8); break;
        }
        if (replacement) replaceAll(text, token(variable), *replacement);
    }
    return text;
}

std::string OutputSpec::filename(std::string_view sourceName, ImageFormat format, const OutputNamingContext& naming,
                                 std::optional<std::int64_t> width, std::optional<std::int64_t> height) const {
    // For a JPEG with sequence 7, original turns "photo" and "-share" into "photo-share.jpg",
    // custom turns " Trip " into "Trip_007.jpg", and dateTime gives "20240305140709_007.jpg". The
    // extension follows the format argument, not the format stored in this output, and sourceName
    // goes in unchanged, so an extension still on it would stay in the name.
    std::string base;
    switch (filenameMode) {
        case FilenameMode::original:
            // Without the flag the suffix is literal, so braces typed by the user survive in the
            // name.
            base = std::string(sourceName) + (suffixUsesVariables ? expandedSuffix(naming, width, height) : suffix);
            break;
        case FilenameMode::customVariables:
            base = trimmedWhitespace(customName) + expandedSuffix(naming, width, height);
            break;
        case FilenameMode::custom: base = trimmedWhitespace(customName) + "_" + threeDigits(naming.sequence); break;
        case FilenameMode::dateTime: base = naming.timestamp + "_" + threeDigits(naming.sequence); break;
    }
    return base + "." + std::string(fileExtension(format));
}

void OutputSpec::encode(json::Writer& w) const {
    w.beginObject();
    w.key("id").uuid(id);
    w.key("name").string(name);
    w.key("format").string(rawValue(format));
    w.key("resize");
    resize.encode(w);
    w.key("suffix").string(suffix);
    w.key("suffixUsesVariables").boolean(suffixUsesVariables);
    w.key("filenameMode").string(rawValue(filenameMode));
    w.key("customName").string(customName);
    w.endObject();
}

OutputSpec OutputSpec::decode(const json::Value& value) {
    json::Object o(value);
    OutputSpec output;
    output.id = o.uuid("id");
    output.name = o.optionalString("name").value_or("");
    output.format = o.enumeration<OutputFormat>("format", outputFormatFromRaw);
    output.resize = json::within("resize", [&] { return ResizeSpec::decode(o.at("resize")); });
    output.suffix = o.string("suffix");
    // These later keys may be missing. The fallbacks give original mode with a literal suffix, so
    // such a document never has its braces expanded.
    output.suffixUsesVariables = o.optionalBoolean("suffixUsesVariables").value_or(false);
    output.filenameMode =
        o.optionalEnumeration<FilenameMode>("filenameMode", filenameModeFromRaw).value_or(FilenameMode::original);
    output.customName = o.optionalString("customName").value_or("");
    return output;
}

// MARK: Preset

Preset Preset::pdfPreset() const {
    Preset copy = *this;
    OutputSpec single;
    // The replacement output takes over the first output's id, so whatever refers to that id still
    // finds it. All other output settings return to their defaults, while the preset's own fields,
    // its id included, are copied.
    if (!outputs.empty()) single.id = outputs.front().id;
    copy.outputs = {single};
    return copy;
}

std::filesystem::path Preset::outputFolder(const std::filesystem::path& base) const {
    if (!useSubfolder) return base;
    // Joining with an absolute path would discard base, so the name has to be a plain one.
    // validate tests the same trimmed form that is used here.
    return base / trimmedWhitespace(subfolderName);
}

void Preset::validate() const {
    // The first broken rule throws, so the order of the checks decides which error is reported
    // when several apply.
    if (outputs.empty()) throw ProcessingError::invalidPreset("output_required");
    {
        // Ids must be unique within a preset; insert reports a repeat through its second member. A
        // repeat carries the same error code as an empty list.
        std::unordered_set<Uuid> ids;
        for (const OutputSpec& output : outputs)
            if (!ids.insert(output.id).second) throw ProcessingError::invalidPreset("output_required");
    }
    if (useSubfolder && !isValidFolderOrFileName(trimmedWhitespace(subfolderName)))
        throw ProcessingError::invalidPreset("invalid_subfolder");
    // A folder path alone is not enough for a fixed destination; the bookmark has to be there as
    // well.
    if (saveMode == SaveMode::fixed && !folderBookmark) throw ProcessingError::invalidPreset("choose_folder_required");

    // Finds outputs that would write the same filename for one source. Names with variables are
    // left out, since they depend on values that are not known yet.
    std::set<std::string> namingKeys;
    for (const OutputSpec& output : outputs) {
        if (!output.usesVariableNaming()) {
            std::string middle;
            switch (output.filenameMode) {
                // Folding case and composing accents makes "-Web" and "-web" conflict, and
                // likewise an accented letter stored as one or as two code points. Such names can
                // mean the same file on a macOS volume that ignores case.
                case FilenameMode::original: middle = canonicalComposed(unicodeLowercased(output.suffix)); break;
                case FilenameMode::custom: middle = canonicalComposed(unicodeLowercased(trimmedWhitespace(output.customName))); break;
                // dateTime has no text of its own, so two such outputs conflict as soon as they
                // share a format.
                default: break;
            }
            // The NUL separators keep the three parts from running into each other. As the mode is
            // part of the key, outputs are compared only with others of the same mode, and equal
            // names in different formats are allowed.
            std::string key = std::string(rawValue(output.filenameMode)) + '\0' + middle + '\0' +
                              std::string(rawValue(output.format));
            if (!namingKeys.insert(key).second) throw ProcessingError::invalidPreset("output_path_conflict");
        }
        // Looks at the suffix as typed, before any token is expanded.
        if (usesSuffix(output.filenameMode) && holdsForbidden(output.suffix))
            throw ProcessingError::invalidPreset("invalid_suffix");
        if (usesCustomName(output.filenameMode) && !isValidFolderOrFileName(trimmedWhitespace(output.customName)))
            throw ProcessingError::invalidPreset("invalid_custom_name");
        output.resize.validate();
        // In these two modes a fraction is refused: 1200 passes, 1200.5 does not. Other modes are
        // not held to whole numbers here.
        if ((output.resize.mode == ResizeMode::width || output.resize.mode == ResizeMode::height) &&
            std::round(output.resize.value) != output.resize.value)
            throw ProcessingError::invalidPreset("invalid_dimension");
    }
}

void Preset::encode(json::Writer& w) const {
    w.beginObject();
    w.key("id").uuid(id);
    w.key("name").string(name);
    w.key("revision").integer(revision);
    w.key("quality").integer(rawValue(quality));
    w.key("saveMode").string(rawValue(saveMode));
    // Left out when there is no bookmark, which decode reads back as empty.
    if (folderBookmark) w.key("folderBookmark").data(*folderBookmark);
    w.key("folderPath").string(folderPath);
    w.key("useSubfolder").boolean(useSubfolder);
    w.key("subfolderName").string(subfolderName);
    w.key("overwrite").boolean(overwrite);
    w.key("outputs").beginArray();
    for (const OutputSpec& output : outputs) output.encode(w);
    w.endArray();
    w.endObject();
}

Preset Preset::decode(const json::Value& value) {
    json::Object o(value);
    Preset preset;
    preset.id = o.uuid("id");
    preset.name = o.string("name");
    preset.revision = o.integer("revision");
    // Quality is stored as a number, unlike the other enums here, which are stored as words.
    preset.quality =
        json::within("quality", [&] { return json::asIntegerEnum<Quality>(o.at("quality"), qualityFromRaw); });
    preset.saveMode = o.enumeration<SaveMode>("saveMode", saveModeFromRaw);
    preset.folderBookmark = o.optionalData("folderBookmark");
    preset.folderPath = o.string("folderPath");
    preset.useSubfolder = o.boolean("useSubfolder");
    preset.subfolderName = o.string("subfolderName");
    preset.overwrite = o.boolean("overwrite");
    const json::Value& outputs = o.array("outputs");
    // A new Preset may already hold default outputs; without this the decoded ones would be added
    // after them.
    preset.outputs.clear();
    for (std::size_t i = 0; i < json::arraySize(outputs); ++i) {
        // The position goes into the context label, so the third output is named "outputs[2]".
        preset.outputs.push_back(json::within("outputs[" + std::to_string(i) + "]",
                                              [&] { return OutputSpec::decode(json::arrayElement(outputs, i)); }));
    }
    // Returned without a call to validate, so a preset that breaks its rules, such as one with no
    // outputs, can still be loaded.
    return preset;
}

std::string toJson(const ResizeSpec& value) { return json::encodeToText(value); }
std::string toJson(const OutputSpec& value) { return json::encodeToText(value); }
std::string toJson(const Preset& value) { return json::encodeToText(value); }
std::string toJson(const ProcessingOptions& value) { return json::encodeToText(value); }
std::string toJson(const OutputNamingContext& value) { return json::encodeToText(value); }

}  // namespace mirelo
