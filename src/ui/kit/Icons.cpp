// Finding the symbol folder, rendering a symbol and recolouring it to the colour asked for.
#include "mirelo/ui/kit/Icons.h"

#include <cmath>
#include <system_error>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "mirelo/app/TextLookup.h"

#ifndef MIRELO_ICONS_SOURCE_DIR
#define MIRELO_ICONS_SOURCE_DIR ""
#endif

namespace mirelo::ui {
namespace {

// One file with the exact extension ".svg" is enough. The error code keeps a missing or unreadable
// folder from throwing; it simply counts as holding no symbols.
bool holdsSymbols(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".svg") return true;
    return false;
}

}  // namespace

// The first candidate that holds a symbol wins, so the order of the list is the order of
// preference.
Icons::Icons(std::vector<std::filesystem::path> candidates) {
    for (const auto& candidate : candidates) {
        if (candidate.empty() || !holdsSymbols(candidate)) continue;
        folder_ = candidate;
        break;
    }
}

Icons::~Icons() = default;

const Icons& Icons::installed() {
    // The symbols live beside the text tables, installed or in the source tree, and are found once per process.
    static const Icons icons = [] {
        std::vector<std::filesystem::path> candidates;
        // The folder beside the text tables goes first, so the source tree is used only when that
        // one holds no symbols.
        if (const auto& texts = app::TextTables::installed()->folder()) candidates.push_back(texts->parent_path() / "icons");
        candidates.emplace_back(MIRELO_ICONS_SOURCE_DIR);
        return Icons(std::move(candidates));
    }();
    return icons;
}

// Loads the symbol if needed and leaves it in the cache for a later paint.
bool Icons::has(std::string_view name) const { return renderer(name) != nullptr; }

// Returns a pointer owned by the cache, or null for a symbol that cannot be loaded. Failures are
// cached as well, so a file that appears later is not noticed by this object.
QSvgRenderer* Icons::renderer(std::string_view name) const {
    if (const auto found = renderers_.find(name); found != renderers_.end()) return found->second.get();
    std::unique_ptr<QSvgRenderer> loaded;
    // An empty name or one with a slash is not looked up on disk, which keeps names to files
    // directly in the folder.
    if (folder_ && !name.empty() && name.find('/') == std::string_view::npos) {
        const auto file = *folder_ / (std::string(name) + ".svg");
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) {
            loaded = std::make_unique<QSvgRenderer>(QString::fromStdString(file.string()));
            if (!loaded->isValid()) loaded.reset();
        }
    }
    // Taken before the move, which leaves the local pointer null.
    auto* result = loaded.get();
    renderers_.emplace(std::string(name), std::move(loaded));
    return result;
}

QPixmap Icons::pixmap(std::string_view name, int size, const QColor& color, qreal devicePixelRatio) const {
    return render(name, size, color, devicePixelRatio);
}

QPixmap Icons::picture(std::string_view name, int size, qreal devicePixelRatio) const {
    return render(name, size, std::nullopt, devicePixelRatio);
}

// An unknown symbol gives a fully transparent pixmap of the requested size, so callers need no
// special case. Without a colour the symbol keeps its own.
QPixmap Icons::render(std::string_view name, int size, const std::optional<QColor>& color,
                      qreal devicePixelRatio) const {
    // Size is in logical units: 16 at a ratio of 1.5 gives 24 pixels. The lower bound of 1 avoids
    // an empty image, which could not be painted on.
    const int pixels = std::max(1, static_cast<int>(std::lround(size * devicePixelRatio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (auto* svg = renderer(name)) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg->render(&painter, QRectF(0, 0, pixels, pixels));
        // A symbol's own colour is ignored: only its coverage is kept, filled with the colour asked for.
        if (color) {
            // SourceIn multiplies the new colour by the alpha already drawn, so smooth edges
            // survive and a translucent colour makes the whole symbol translucent.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), *color);
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    // With the ratio set, the 24 pixels from the example above are drawn as 16 units again.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

// Fits a square symbol to the shorter side and centres it: a box 20 wide and 16 high gives size
// 16, shifted 2 to the right.
void Icons::paint(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color) const {
    const int size = static_cast<int>(std::lround(std::min(box.width(), box.height())));
    if (size <= 0) return;
    // Rendering at the device's own ratio keeps the symbol sharp on dense screens.
    const QPixmap image = pixmap(name, size, color, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    const QPointF origin(box.center().x() - size / 2.0, box.center().y() - size / 2.0);
    painter.drawPixmap(origin, image);
}

int symbolSize(int fontPixelSize) { return static_cast<int>(std::lround(fontPixelSize * 1.25)); }

}  // namespace mirelo::ui
