// RAII holders for lcms2 profiles and transforms.
#pragma once

#include "mirelo/imaging/ColorSpace.h"

#include <lcms2.h>

#include <array>
#include <memory>

namespace mirelo::imaging {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using LcmsProfile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using LcmsTransform = std::unique_ptr<void, TransformDeleter>;

// A fresh profile for the space (profiles are not shared between threads).
LcmsProfile openProfile(const ColorSpace& space);

}  // namespace mirelo::imaging
