// Applying the level table to libjxl frame settings.
#include "JxlLevels.h"

namespace mirelo::native::jxl {

// Translates a row of the level table into libjxl frame options, stopping at the first one the
// library rejects, so a false return can leave the settings partly changed. Alpha is set apart
// from this, through a call that is compiled in on a build flag.
bool applyLevel(JxlEncoderFrameSettings* settings, const LevelSettings& level) {
    return JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, level.effort) == JXL_ENC_SUCCESS &&
           JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_KEEP_INVISIBLE, 1) == JXL_ENC_SUCCESS &&
           JxlEncoderSetFrameDistance(settings, level.distance) == JXL_ENC_SUCCESS &&
           JxlEncoderSetFrameLossless(settings, level.lossless ? JXL_TRUE : JXL_FALSE) == JXL_ENC_SUCCESS;
}

bool applyLosslessAlpha(JxlEncoderFrameSettings* settings) {
#ifdef MIRELO_JXL_HAS_EXTRA_CHANNEL_DISTANCE
    // Distance 0 on extra channel 0 makes it lossless whatever distance the colour uses.
    return JxlEncoderSetExtraChannelDistance(settings, 0, 0.0f) == JXL_ENC_SUCCESS;
#else
    (void)settings;
    return true;
#endif
}

bool losslessAlphaSupported() {
#ifdef MIRELO_JXL_HAS_EXTRA_CHANNEL_DISTANCE
    return true;
#else
    return false;
#endif
}

}  // namespace mirelo::native::jxl
