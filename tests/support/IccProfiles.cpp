// lcms2-made test profiles, saved to bytes.
#include "IccProfiles.h"

#include <lcms2.h>

#include <memory>

namespace mirelo::testing {
namespace {

// Builds ICC profiles with lcms2 and returns them as bytes: both builders hand a new profile
// handle to saved(), which closes it on leaving, while the builder keeps its tone curve alive
// until that call returns.
struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct CurveFreer {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

std::vector<std::uint8_t> saved(cmsHPROFILE handle) {
    std::unique_ptr<void, ProfileCloser> profile(handle);
    // The first save, with a null buffer, asks only for the byte count; the second fills a buffer
    // of that size. A null handle or a failed save gives an empty vector.
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size)) return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) return {};
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> rgbProfile(const Primaries& p, double gamma) {
    const cmsCIExyY white{p.whiteX, p.whiteY, 1.0};
    const cmsCIExyYTRIPLE primaries{{p.redX, p.redY, 1.0}, {p.greenX, p.greenY, 1.0}, {p.blueX, p.blueY, 1.0}};
    const Curve curve(cmsBuildGamma(nullptr, gamma));
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    return saved(cmsCreateRGBProfile(&white, &primaries, curves));
}

std::vector<std::uint8_t> greyProfile(double gamma) {
    const Curve curve(cmsBuildGamma(nullptr, gamma));
    return saved(cmsCreateGrayProfile(cmsD50_xyY(), curve.get()));
}

}  // namespace mirelo::testing
