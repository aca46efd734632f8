// Colour spaces: sRGB, device RGB and grey, and spaces made from ICC profiles (on lcms2).
#pragma once

#include "mirelo/imaging/Properties.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mirelo {

class ColorSpace {
public:
    enum class Model { monochrome, rgb, cmyk, lab, unknown };

    static ColorSpace sRGB();
    static ColorSpace deviceRGB();
    static ColorSpace deviceGray();
    // Absent when the bytes are not a usable ICC profile.
    static std::optional<ColorSpace> fromICC(std::span<const std::uint8_t> profile);

    Model model() const;
    std::size_t componentCount() const;
    // True only for the named sRGB space (not for an embedded profile that happens to describe sRGB).
    bool isNamedSRGB() const;
    // The profile to embed: the original bytes for ICC spaces, a generated profile for the named ones.
    std::optional<ByteString> iccData() const;
    // The space's name ("sRGB", "DeviceRGB", "DeviceGray") or the profile description.
    std::optional<std::string> name() const;
    bool supportsOutput() const;

    // Equal when both describe the same profile (conversion between them is the identity).
    bool operator==(const ColorSpace& other) const;

    struct Impl;
    const Impl& impl() const { return *impl_; }

private:
    explicit ColorSpace(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

}  // namespace mirelo
