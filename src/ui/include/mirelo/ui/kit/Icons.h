// The application's own symbol set: one SVG per symbol name, drawn in one colour at any size.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QPixmap>

class QPainter;
class QRectF;
class QSvgRenderer;

namespace mirelo::ui {

class Icons {
public:
    // The first folder of `candidates` that holds any symbol is used.
    explicit Icons(std::vector<std::filesystem::path> candidates);
    ~Icons();
    Icons(const Icons&) = delete;
    Icons& operator=(const Icons&) = delete;

    // "icons" beside the installed text tables (share/mirelo/icons, or resources/icons in the source tree),
    // then the source tree's folder. Main thread only.
    static const Icons& installed();

    const std::optional<std::filesystem::path>& folder() const { return folder_; }
    bool has(std::string_view name) const;

    // The symbol as a square of `size` device-independent pixels in `color`; an unknown name draws nothing.
    QPixmap pixmap(std::string_view name, int size, const QColor& color, qreal devicePixelRatio = 1.0) const;
    void paint(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color) const;
    // A drawing in its own colours (the program's icon), as a square of `size`.
    QPixmap picture(std::string_view name, int size, qreal devicePixelRatio = 1.0) const;

private:
    QPixmap render(std::string_view name, int size, const std::optional<QColor>& color, qreal devicePixelRatio) const;
    QSvgRenderer* renderer(std::string_view name) const;

    std::optional<std::filesystem::path> folder_;
    mutable std::map<std::string, std::unique_ptr<QSvgRenderer>, std::less<>> renderers_;
};

// A symbol's box for text of `fontPixelSize`: symbols stand a little taller than the letters beside them.
int symbolSize(int fontPixelSize);

}  // namespace mirelo::ui
