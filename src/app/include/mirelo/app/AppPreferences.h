// The user's preferences: one typed property per user-defaults key, each stored the moment it changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <string_view>
#include <utility>

#include "mirelo/core/Format.h"
#include "mirelo/core/Preset.h"
#include "mirelo/core/Resize.h"
#include "mirelo/platform/UserDefaults.h"

namespace mirelo::app {

class TextTables;

// The appearance the application is given: "light" and "dark" exactly, anything else follows the system.
enum class AppearanceMode { system, light, dark };
AppearanceMode appearanceMode(std::string_view stored);

// Reads the user defaults once, when created, and never follows later changes by other processes.
// Not thread-safe: every read and write happens on the main thread.
class AppPreferences {
public:
    static constexpr std::int64_t defaultQuickWindowCloseDelay = 10;

    // Sets the application's appearance; absent in the automation modes, where there is no application.
    using AppearanceApplier = std::function<void(AppearanceMode)>;
    // Called before each property changes, so observers can refresh.
    using WillChange = std::function<void()>;

    // Performs the start-up read and writes every Boolean and integer key back. Cannot fail.
    explicit AppPreferences(platform::UserDefaults defaults, AppearanceApplier applier = {});

    const platform::UserDefaults& defaults() const { return defaults_; }
    void setWillChange(WillChange observer) { willChange_ = std::move(observer); }

    AppLanguage language() const { return language_; }
    const std::string& appearance() const { return appearance_; }
    const ProcessingOptions& processingOptions() const { return processingOptions_; }
    bool openOutputFolder() const { return openOutputFolder_; }
    bool notifyOnComplete() const { return notifyOnComplete_; }
    bool playSound() const { return playSound_; }
    bool showStatusItem() const { return showStatusItem_; }
    bool quickWindowEnabled() const { return quickWindowEnabled_; }
    bool quickWindowAutoClose() const { return quickWindowAutoClose_; }
    std::int64_t quickWindowCloseDelay() const { return quickWindowCloseDelay_; }
    // 0 means automatic, which the scheduler runs as two jobs.
    std::int64_t concurrency() const { return concurrency_; }

    void setLanguage(AppLanguage value);
    void setAppearance(std::string value);
    void setProcessingOptions(ProcessingOptions value);
    void setOpenOutputFolder(bool value);
    void setNotifyOnComplete(bool value);
    void setPlaySound(bool value);
    void setShowStatusItem(bool value);
    void setQuickWindowEnabled(bool value);
    void setQuickWindowAutoClose(bool value);
    void setQuickWindowCloseDelay(std::int64_t value);
    void setConcurrency(std::int64_t value);

    // Gives the application the appearance `appearance` asks for; does nothing without an applier.
    void applyAppearance() const;

    // ---- text lookup and display texts (main thread) ----
    // The installed tables and the desktop's locale order unless replaced (tests do).
    void setTextTables(std::shared_ptr<const TextTables> tables);
    void setPreferredLanguages(std::function<std::vector<std::string>()> source);
    // The table code `language` resolves to, read afresh on every call.
    std::string languageCode() const;
    // The current language's text for the key; the key itself when there is none.
    std::string text(std::string_view key) const;
    // The current language's sentence for `count` things (TextTables::lookupCount).
    std::string countText(std::string_view key, long long count) const;
    std::string presetName(const Preset& preset) const;
    // Output formats and quality on one line, for example "WEBP · Balanced".
    std::string summary(const Preset& preset) const;
    std::string sizeName(const ResizeSpec& resize) const;
    std::string readableError(std::string_view message) const;

private:
    void readStoredValues();
    void announce() const;
    void store(std::string_view key, const platform::DefaultsValue& value);
    void storeBoolean(std::string_view key, bool& field, bool value);
    void storeInteger(std::string_view key, std::int64_t& field, std::int64_t value);

    platform::UserDefaults defaults_;
    // While the start-up read runs, the keys it writes back are gathered here and stored in one write.
    std::optional<std::vector<std::pair<std::string, platform::DefaultsValue>>> startUpWrites_;
    AppearanceApplier applier_;
    std::shared_ptr<const TextTables> textTables_;
    std::function<std::vector<std::string>()> preferredLanguages_;
    WillChange willChange_;

    AppLanguage language_ = AppLanguage::system;
    std::string appearance_ = "system";
    ProcessingOptions processingOptions_;
    bool openOutputFolder_ = false;
    bool notifyOnComplete_ = true;
    bool playSound_ = false;
    bool showStatusItem_ = true;
    bool quickWindowEnabled_ = true;
    bool quickWindowAutoClose_ = true;
    std::int64_t quickWindowCloseDelay_ = defaultQuickWindowCloseDelay;
    std::int64_t concurrency_ = 0;
};

}  // namespace mirelo::app
