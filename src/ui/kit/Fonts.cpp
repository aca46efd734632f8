// The kit's fonts by pixel size.
#include "mirelo/ui/kit/Fonts.h"

#include <QGuiApplication>

namespace mirelo::ui {

QFont kitFont(int pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

}  // namespace mirelo::ui
