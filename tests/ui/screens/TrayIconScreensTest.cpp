// The tray icon reads on light and dark panels: contrast measured on the rendered icon, and pictures of both.
#include <gtest/gtest.h>

#include <cmath>

#include <QPainter>

#include "Screens.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/tray/TrayIcon.h"

namespace mirelo::ui {
namespace {

double luminance(const QColor& color) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QImage onPanel(const QImage& icon, const QColor& panel) {
    QImage shown(icon.size(), QImage::Format_ARGB32);
    shown.fill(panel);
    QPainter painter(&shown);
    painter.drawImage(0, 0, icon);
    return shown;
}

// Pixels of the icon shown on `panel` that stand out from it by at least 3 : 1.
int legiblePixels(const QImage& icon, const QColor& panel) {
    const QImage shown = onPanel(icon, panel);
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (contrast(shown.pixelColor(x, y), panel) >= 3.0) ++count;
    return count;
}

// The drawing's own ink: pixels it covers at least half.
int inkPixels(const QImage& drawing) {
    int count = 0;
    for (int y = 0; y < drawing.height(); ++y)
        for (int x = 0; x < drawing.width(); ++x)
            if (drawing.pixelColor(x, y).alpha() >= 128) ++count;
    return count;
}

const QColor lightPanel(0xF2, 0xF2, 0xF2);
const QColor darkPanel(0x2B, 0x2B, 0x2B);

TEST(TrayIconScreens, ReadsOnLightAndDarkPanelsAtEveryTraySize) {
    for (const int size : {16, 22, 24, 32}) {
        const int ink = inkPixels(Icons::installed().pixmap("mirelo.tray", size, Qt::black).toImage());
        ASSERT_GT(ink, size) << size;
        const QImage icon = TrayIcon::picture(size);
        // At least as much legible ink as the drawing has, on either panel.
        EXPECT_GE(legiblePixels(icon, lightPanel), ink) << size << " px on a light panel";
        EXPECT_GE(legiblePixels(icon, darkPanel), ink) << size << " px on a dark panel";
    }
    // The measure catches the fault it is for: a near-white drawing has no legible ink on a light panel.
    const QImage white = Icons::installed().pixmap("mirelo.tray", 22, QColor(0xF5, 0xF5, 0xF7)).toImage();
    EXPECT_EQ(legiblePixels(white, lightPanel), 0);
}

// Both panels side by side, enlarged eight times so the pixels can be seen.
TEST(TrayIconScreens, PicturesOnBothPanels) {
    for (const bool dark : {false, true}) {
        const QColor panel = dark ? darkPanel : lightPanel;
        QImage strip(4 * 40, 40, QImage::Format_ARGB32);
        strip.fill(panel);
        QPainter painter(&strip);
        int x = 8;
        for (const int size : {16, 22, 24, 32}) {
            painter.drawImage(x, (40 - size) / 2, TrayIcon::picture(size));
            x += size + 10;
        }
        painter.end();
        const auto file = mirelo::testing::screenshotFolder() /
                          (std::string("tray-icon-on-") + (dark ? "dark" : "light") + "-panel.png");
        ASSERT_TRUE(strip.scaled(strip.size() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        .save(QString::fromStdString(file.string())));
    }
}

}  // namespace
}  // namespace mirelo::ui
