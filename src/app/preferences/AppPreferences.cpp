// The preferences' start-up read with its coercions, and the write of each key on change.
#include "mirelo/app/AppPreferences.h"
#include "mirelo/core/Json.h"

#include <algorithm>
#include <exception>

namespace mirelo::app {
namespace {

namespace keys {
constexpr std::string_view language = "language";
constexpr std::string_view appearance = "appearance";
constexpr std::string_view processingOptions = "processingOptions";
constexpr std::string_view openOutputFolder = "openOutputFolder";
constexpr std::string_view notifyOnComplete = "notifyOnComplete";
constexpr std::string_view playSound = "playSound";
constexpr std::string_view showStatusItem = "showStatusItem";
constexpr std::string_view quickWindowEnabled = "quickWindowEnabled";
constexpr std::string_view quickWindowAutoClose = "quickWindowAutoClose";
constexpr std::string_view quickWindowCloseDelay = "quickWindowCloseDelay";
constexpr std::string_view concurrency = "concurrency";
}  // namespace keys

// The "stored object if it is a Boolean / an integer" reading: no conversion at all.
bool storedBoolean(const platform::UserDefaults& defaults, std::string_view key, bool fallback) {
    const auto value = defaults.object(key);
    if (const bool* b = value ? std::get_if<bool>(&*value) : nullptr) return *b;
    return fallback;
}

std::int64_t storedInteger(const platform::UserDefaults& defaults, std::string_view key, std::int64_t fallback) {
    const auto value = defaults.object(key);
    if (const auto* i = value ? std::get_if<std::int64_t>(&*value) : nullptr) return *i;
    return fallback;
}

platform::DefaultsValue encoded(const ProcessingOptions& options) {
    const std::string text = toJson(options);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

AppearanceMode appearanceMode(std::string_view stored) {
    if (stored == "light") return AppearanceMode::light;
    if (stored == "dark") return AppearanceMode::dark;
    return AppearanceMode::system;
}

AppPreferences::AppPreferences(platform::UserDefaults defaults, AppearanceApplier applier)
    : defaults_(std::move(defaults)), applier_(std::move(applier)) {
    readStoredValues();
}

void AppPreferences::readStoredValues() {
    // Language and appearance are only read: an unknown stored language stays until the user picks one.
    if (const auto stored = defaults_.string(keys::language))
        language_ = appLanguageFromRaw(*stored).value_or(AppLanguage::system);
    if (auto stored = defaults_.string(keys::appearance)) appearance_ = std::move(*stored);

    // Every key written back below goes into one read-merge-write of the file, not one replace each.
    startUpWrites_.emplace();
    // Undecodable options stay stored untouched until the options next change.
    if (const auto data = defaults_.data(keys::processingOptions)) {
        try {
            setProcessingOptions(
                fromJson<ProcessingOptions>(std::string_view(reinterpret_cast<const char*>(data->data()), data->size())));
        } catch (const std::exception&) {
        }
    }

    // Each of these is written back, so every key exists afterwards with the value in use.
    setOpenOutputFolder(defaults_.boolean(keys::openOutputFolder));
    setNotifyOnComplete(storedBoolean(defaults_, keys::notifyOnComplete, true));
    setPlaySound(defaults_.boolean(keys::playSound));
    setShowStatusItem(storedBoolean(defaults_, keys::showStatusItem, true));
    setQuickWindowEnabled(storedBoolean(defaults_, keys::quickWindowEnabled, true));
    setQuickWindowAutoClose(storedBoolean(defaults_, keys::quickWindowAutoClose, true));
    setQuickWindowCloseDelay(
        std::max<std::int64_t>(1, storedInteger(defaults_, keys::quickWindowCloseDelay, defaultQuickWindowCloseDelay)));
    setConcurrency(defaults_.integer(keys::concurrency));

    auto writes = std::move(*startUpWrites_);
    startUpWrites_.reset();
    try {
        defaults_.set(writes);
    } catch (const std::exception&) {
    }
}

void AppPreferences::announce() const {
    if (willChange_) willChange_();
}

void AppPreferences::store(std::string_view key, const platform::DefaultsValue& value) {
    if (startUpWrites_) {
        startUpWrites_->emplace_back(key, value);
        return;
    }
    // A preference that cannot be stored still applies for this run; there is nobody to tell.
    try {
        defaults_.set(key, value);
    } catch (const std::exception&) {
    }
}

void AppPreferences::setLanguage(AppLanguage value) {
    announce();
    language_ = value;
    store(keys::language, std::string(rawValue(value)));
}

void AppPreferences::setAppearance(std::string value) {
    announce();
    appearance_ = std::move(value);
    store(keys::appearance, appearance_);
    applyAppearance();
}

void AppPreferences::setProcessingOptions(ProcessingOptions value) {
    announce();
    processingOptions_ = std::move(value);
    std::optional<platform::DefaultsValue> data;
    try {
        data = encoded(processingOptions_);
    } catch (const std::exception&) {
        return;  // nothing is stored when the options cannot be encoded
    }
    store(keys::processingOptions, *data);
}

void AppPreferences::storeBoolean(std::string_view key, bool& field, bool value) {
    announce();
    field = value;
    store(key, value);
}

void AppPreferences::storeInteger(std::string_view key, std::int64_t& field, std::int64_t value) {
    announce();
    field = value;
    store(key, value);
}

void AppPreferences::setOpenOutputFolder(bool value) { storeBoolean(keys::openOutputFolder, openOutputFolder_, value); }
void AppPreferences::setNotifyOnComplete(bool value) { storeBoolean(keys::notifyOnComplete, notifyOnComplete_, value); }
void AppPreferences::setPlaySound(bool value) { storeBoolean(keys::playSound, playSound_, value); }
void AppPreferences::setShowStatusItem(bool value) { storeBoolean(keys::showStatusItem, showStatusItem_, value); }
void AppPreferences::setQuickWindowEnabled(bool value) {
    storeBoolean(keys::quickWindowEnabled, quickWindowEnabled_, value);
}
void AppPreferences::setQuickWindowAutoClose(bool value) {
    storeBoolean(keys::quickWindowAutoClose, quickWindowAutoClose_, value);
}
void AppPreferences::setQuickWindowCloseDelay(std::int64_t value) {
    storeInteger(keys::quickWindowCloseDelay, quickWindowCloseDelay_, value);
}
void AppPreferences::setConcurrency(std::int64_t value) { storeInteger(keys::concurrency, concurrency_, value); }

void AppPreferences::applyAppearance() const {
    if (applier_) applier_(appearanceMode(appearance_));
}

}  // namespace mirelo::app
