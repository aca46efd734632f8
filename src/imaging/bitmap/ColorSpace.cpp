// Colour spaces over lcms2 profiles.
#include "mirelo/imaging/ColorSpace.h"

#include "bitmap/LcmsProfile.h"

#include <lcms2.h>

#include <algorithm>
#include <array>

namespace mirelo {

namespace {

// Describes colour spaces either as one of three built-in names or as a copy of ICC profile bytes,
// and turns both into lcms2 profiles on demand. The factories fill an Impl that the ColorSpace
// then holds through a shared pointer. openProfile builds a profile for a named space and reopens
// the stored bytes for the rest, and iccData relies on it to serialise named spaces.
enum class Named { none, sRGB, deviceRGB, deviceGray };

}  // namespace

struct ColorSpace::Impl {
    Named named = Named::none;
    Model model = Model::unknown;
    std::size_t components = 0;
    ByteString icc;  // empty for named spaces
    std::string description;
};

namespace {

// Any other signature maps to unknown, which makes fromICC refuse the profile.
ColorSpace::Model modelOf(cmsColorSpaceSignature signature) {
    switch (signature) {
        case cmsSigRgbData: return ColorSpace::Model::rgb;
        case cmsSigGrayData: return ColorSpace::Model::monochrome;
        case cmsSigCmykData: return ColorSpace::Model::cmyk;
        case cmsSigLabData: return ColorSpace::Model::lab;
        default: return ColorSpace::Model::unknown;
    }
}

std::string describe(cmsHPROFILE profile) {
    // The zeroed buffer bounds the text; a profile without a description gives an empty string,
    // which name() reports as no value.
    char buffer[256] = {};
    cmsUInt32Number n = cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer) : std::string();
}

// lcms2 stamps a profile it makes with the current time, so the same image written twice would differ in
// those twelve header bytes. A fixed date keeps outputs reproducible; no profile ID is stored that the date
// would invalidate.
void stampFixedCreationDate(ByteString& profile) {
    constexpr std::array<std::uint8_t, 12> date{0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};  // 2000-01-01 00:00:00
    constexpr std::size_t dateOffset = 24;
    // The date occupies bytes 24 to 35 of the ICC header, so anything shorter than 36 bytes is
    // left untouched.
    if (profile.size() >= dateOffset + date.size()) std::copy(date.begin(), date.end(), profile.begin() + dateOffset);
}

}  // namespace

ColorSpace ColorSpace::sRGB() {
    auto impl = std::make_shared<Impl>();
    impl->named = Named::sRGB;
    impl->model = Model::rgb;
    impl->components = 3;
    impl->description = "sRGB";
    return ColorSpace(std::move(impl));
}

// Differs from sRGB() only in its tag and description: isNamedSRGB() is false here, yet the two
// compare equal and open the same profile.
ColorSpace ColorSpace::deviceRGB() {
    auto impl = std::make_shared<Impl>();
    impl->named = Named::deviceRGB;
    impl->model = Model::rgb;
    impl->components = 3;
    impl->description = "DeviceRGB";
    return ColorSpace(std::move(impl));
}

ColorSpace ColorSpace::deviceGray() {
    auto impl = std::make_shared<Impl>();
    impl->named = Named::deviceGray;
    impl->model = Model::monochrome;
    impl->components = 1;
    impl->description = "DeviceGray";
    return ColorSpace(std::move(impl));
}

std::optional<ColorSpace> ColorSpace::fromICC(std::span<const std::uint8_t> profile) {
    // An ICC profile has a 128-byte header and a 4-byte tag count, hence the minimum of 132. The
    // 64 MiB ceiling also keeps the cast to a 32-bit size lossless.
    if (profile.size() < 132 || profile.size() > (64u << 20)) return std::nullopt;
    imaging::LcmsProfile opened(cmsOpenProfileFromMemTHR(nullptr, profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    if (!opened) return std::nullopt;
    auto model = modelOf(cmsGetColorSpace(opened.get()));
    if (model == Model::unknown) return std::nullopt;
    auto impl = std::make_shared<Impl>();
    impl->model = model;
    impl->components = static_cast<std::size_t>(cmsChannelsOf(cmsGetColorSpace(opened.get())));
    // Keeps its own copy, so the caller's span need not outlive this call; openProfile later reads
    // from these bytes.
    impl->icc.assign(profile.begin(), profile.end());
    impl->description = describe(opened.get());
    return ColorSpace(std::move(impl));
}

ColorSpace::Model ColorSpace::model() const { return impl_->model; }
std::size_t ColorSpace::componentCount() const { return impl_->components; }
bool ColorSpace::isNamedSRGB() const { return impl_->named == Named::sRGB; }
bool ColorSpace::supportsOutput() const { return impl_->model != Model::unknown; }

std::optional<std::string> ColorSpace::name() const {
    if (impl_->description.empty()) return std::nullopt;
    return impl_->description;
}

std::optional<ByteString> ColorSpace::iccData() const {
    // Bytes that came in through fromICC go out unchanged, with their own creation date; only
    // profiles generated below are stamped.
    if (!impl_->icc.empty()) return impl_->icc;
    imaging::LcmsProfile profile = imaging::openProfile(*this);
    if (!profile) return std::nullopt;
    cmsUInt32Number size = 0;
    // With a null buffer lcms2 only reports the size needed; the second call writes into a buffer
    // of that size.
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return std::nullopt;
    ByteString bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) return std::nullopt;
    bytes.resize(size);
    stampFixedCreationDate(bytes);
    return bytes;
}

bool ColorSpace::operator==(const ColorSpace& other) const {
    // Copies that share one Impl are equal without comparing profile bytes.
    if (impl_ == other.impl_) return true;
    auto rgbLike = [](const Impl& i) { return i.named == Named::sRGB || i.named == Named::deviceRGB; };
    if (impl_->named != Named::none || other.impl_->named != Named::none) {
        // Device RGB is treated as sRGB on this platform, as it is on most displays.
        if (rgbLike(*impl_) && rgbLike(*other.impl_)) return true;
        // A named space never equals one made from ICC bytes, even if those bytes describe the
        // same colours, because the latter is tagged none.
        return impl_->named == other.impl_->named;
    }
    // Both sides are ICC spaces here and must match byte for byte, so profiles differing only in
    // their creation date are unequal.
    return impl_->icc == other.impl_->icc;
}

namespace imaging {

// The result owns the profile and may be empty when lcms2 fails, so callers must test it before
// use.
LcmsProfile openProfile(const ColorSpace& space) {
    const auto& impl = space.impl();
    switch (impl.named) {
        case Named::sRGB:
        case Named::deviceRGB: return LcmsProfile(cmsCreate_sRGBProfileTHR(nullptr));
        case Named::deviceGray: {
            // Grey with the sRGB tone curve, so device grey and sRGB agree on neutral tones.
            cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, std::array<double, 5>{2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}.data());
            if (!curve) return LcmsProfile(nullptr);
            LcmsProfile grey(cmsCreateGrayProfileTHR(nullptr, cmsD50_xyY(), curve));
            // The profile holds its own duplicate of the curve, so the curve is released here
            // whether or not the profile was created.
            cmsFreeToneCurve(curve);
            return grey;
        }
        case Named::none: break;
    }
    return LcmsProfile(cmsOpenProfileFromMemTHR(nullptr, impl.icc.data(), static_cast<cmsUInt32Number>(impl.icc.size())));
}

}  // namespace imaging

}  // namespace mirelo
