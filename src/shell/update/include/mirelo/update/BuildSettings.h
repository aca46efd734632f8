// The values the build fixes for the update layer: versions, the product's web host and the signing key.
#pragma once

#include <optional>
#include <string>

namespace mirelo::update {

// Each value is absent when the build left it out.
struct BuildSettings {
    std::optional<std::string> shortVersion;  // shown to users, for example "1.0.0"
    std::optional<std::string> build;         // compared with the feed's builds
    std::optional<std::string> webHost;       // lower case
    std::optional<std::string> publicKey;     // base64 of the Ed25519 public key

    // The settings this build was made with.
    static BuildSettings configured();
};

// What a build without a version shows for it, here and on the About page.
inline constexpr const char* developmentVersion = "Development";

}  // namespace mirelo::update
