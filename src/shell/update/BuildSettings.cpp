// The settings this build was configured with, from the header CMake generates.
#include "mirelo/update/BuildSettings.h"

#include <QString>

#include "BuildSettingsValues.h"

namespace mirelo::update {

BuildSettings BuildSettings::configured() {
    BuildSettings settings;
#ifdef MIRELO_SETTING_PRODUCT_VERSION
    settings.shortVersion = MIRELO_SETTING_PRODUCT_VERSION;
#endif
#ifdef MIRELO_SETTING_PRODUCT_BUILD
    settings.build = MIRELO_SETTING_PRODUCT_BUILD;
#endif
#ifdef MIRELO_SETTING_WEB_HOST
    settings.webHost = QString::fromUtf8(MIRELO_SETTING_WEB_HOST).toLower().toStdString();
#endif
#ifdef MIRELO_SETTING_UPDATE_PUBLIC_KEY
    settings.publicKey = MIRELO_SETTING_UPDATE_PUBLIC_KEY;
#endif
    return settings;
}

}  // namespace mirelo::update
