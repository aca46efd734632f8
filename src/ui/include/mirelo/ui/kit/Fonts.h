// The kit's fonts: the application's family at a pixel size, so layouts do not move with the screen's DPI.
#pragma once

#include <QFont>

namespace mirelo::ui {

QFont kitFont(int pixelSize, QFont::Weight weight = QFont::Normal);

}  // namespace mirelo::ui
