// Presets, output definitions, processing options and output naming.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirelo/core/Bytes.h"
#include "mirelo/core/Date.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/JsonFwd.h"
#include "mirelo/core/ProcessingError.h"
#include "mirelo/core/Resize.h"
#include "mirelo/core/Text.h"
#include "mirelo/core/Uuid.h"

namespace mirelo {

enum class SaveMode { original, ask, fixed };
inline constexpr std::array<SaveMode, 3> allSaveModes{SaveMode::original, SaveMode::ask, SaveMode::fixed};
std::string_view rawValue(SaveMode mode);
std::optional<SaveMode> saveModeFromRaw(std::string_view raw);

enum class CollisionPolicy { keepBoth, skip };
inline constexpr std::array<CollisionPolicy, 2> allCollisionPolicies{CollisionPolicy::keepBoth, CollisionPolicy::skip};
std::string_view rawValue(CollisionPolicy policy);
std::optional<CollisionPolicy> collisionPolicyFromRaw(std::string_view raw);

enum class FilenameMode { original, customVariables, custom, dateTime };
inline constexpr std::array<FilenameMode, 4> allFilenameModes{FilenameMode::original, FilenameMode::customVariables,
                                                              FilenameMode::custom, FilenameMode::dateTime};
std::string_view rawValue(FilenameMode mode);
std::optional<FilenameMode> filenameModeFromRaw(std::string_view raw);
// True for original and customVariables.
bool usesSuffix(FilenameMode mode);
// True for customVariables and custom.
bool usesCustomName(FilenameMode mode);

enum class FilenameVariable { index, size, width, height, date };
inline constexpr std::array<FilenameVariable, 5> allFilenameVariables{
    FilenameVariable::index, FilenameVariable::size, FilenameVariable::width, FilenameVariable::height,
    FilenameVariable::date};
std::string_view rawValue(FilenameVariable variable);
// "{" + raw value + "}".
std::string token(FilenameVariable variable);

struct OutputSpec;

enum class OutputScheme { icons, web, share, social, product };
inline constexpr std::array<OutputScheme, 5> allOutputSchemes{OutputScheme::icons, OutputScheme::web,
                                                              OutputScheme::share, OutputScheme::social,
                                                              OutputScheme::product};
std::string_view rawValue(OutputScheme scheme);
std::optional<OutputScheme> outputSchemeFromRaw(std::string_view raw);
// Fresh outputs (new ids) from the scheme's fixed table.
std::vector<OutputSpec> makeOutputs(OutputScheme scheme);

// Per-user settings copied into every job.
struct ProcessingOptions {
    CollisionPolicy collision = CollisionPolicy::keepBoth;
    bool keepMetadata = true;
    std::string matteHex = "FFFFFF";
    bool allowUpscale = false;
    ResizeFit resizeFit = ResizeFit::cover;

    bool operator==(const ProcessingOptions&) const = default;

    void encode(json::Writer& writer) const;
    static ProcessingOptions decode(const json::Value& value);
};

// A file's position in its batch and the batch's 14-digit timestamp.
struct OutputNamingContext {
    std::int64_t sequence = 1;
    std::string timestamp;

    bool operator==(const OutputNamingContext&) const = default;

    // The timestamp is `date` as "yyyyMMddHHmmss" in the system's current time zone, seconds cut.
    static OutputNamingContext make(std::int64_t sequence, Date date);
    // True when sequence >= 1 and the timestamp is exactly 14 ASCII digits (the pipeline's check).
    bool isValid() const;

    void encode(json::Writer& writer) const;
    static OutputNamingContext decode(const json::Value& value);
};

struct OutputSpec {
    Uuid id = Uuid::random();
    std::string name;
    OutputFormat format = OutputFormat::original;
    ResizeSpec resize;
    std::string suffix;
    bool suffixUsesVariables = false;
    FilenameMode filenameMode = FilenameMode::original;
    std::string customName;

    bool operator==(const OutputSpec&) const = default;

    // Whether names depend on the source or its position.
    bool usesVariableNaming() const;
    // The suffix with the variables of the context and size expanded (tokens without a value stay).
    std::string expandedSuffix(const OutputNamingContext& naming, std::optional<std::int64_t> width,
                               std::optional<std::int64_t> height) const;
    // The full file name (with extension) for a source base name, in an already resolved format.
    std::string filename(std::string_view sourceName, ImageFormat format, const OutputNamingContext& naming,
                         std::optional<std::int64_t> width = std::nullopt,
                         std::optional<std::int64_t> height = std::nullopt) const;
    // The name `filename` would give for a source of that format, size and frame count; no value when the
    // resize rule cannot be applied to that size.
    std::optional<std::string> previewFilename(std::string_view sourceName, ImageFormat sourceFormat,
                                               std::int64_t sourceWidth, std::int64_t sourceHeight,
                                               const OutputNamingContext& naming, const ProcessingOptions& options,
                                               std::int64_t frameCount) const;

    void encode(json::Writer& writer) const;
    static OutputSpec decode(const json::Value& value);
};

// "jpg" for jpeg, otherwise the raw value.
std::string_view fileExtension(ImageFormat format);
// The users' name rule: not empty, ".", ".." and without "/", ":" and NUL (after trimming).
bool isValidFolderOrFileName(std::string_view trimmed);

struct Preset {
    // "00000000-0000-0000-0000-000000000001".
    static constexpr Uuid baseID{Uuid::Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};

    Uuid id = baseID;
    std::string name;
    std::int64_t revision = 1;
    Quality quality = Quality::balanced;
    SaveMode saveMode = SaveMode::original;
    std::optional<Bytes> folderBookmark;
    std::string folderPath;
    bool useSubfolder = true;
    std::string subfolderName = "mirelo";
    bool overwrite = false;
    std::vector<OutputSpec> outputs{OutputSpec()};

    bool operator==(const Preset&) const = default;

    // The form used for PDF sources: one default output carrying the first output's id.
    Preset pdfPreset() const;
    // The base folder, or its trimmed subfolder when useSubfolder is true.
    std::filesystem::path outputFolder(const std::filesystem::path& base) const;
    // Throws ProcessingError::invalidPreset(code) or CodecError::invalidSize at the first failure.
    void validate() const;

    void encode(json::Writer& writer) const;
    static Preset decode(const json::Value& value);
};

// Whole-text conveniences over the stored form: compact JSON of one record (fromJson<T> is in Json.h).
std::string toJson(const ResizeSpec& value);
std::string toJson(const OutputSpec& value);
std::string toJson(const Preset& value);
std::string toJson(const ProcessingOptions& value);
std::string toJson(const OutputNamingContext& value);

}  // namespace mirelo
