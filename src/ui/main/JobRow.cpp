// Laying out and painting the job row's five columns from its decided content.
#include "mirelo/ui/main/JobRow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/IconButton.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/kit/Theme.h"

namespace mirelo::ui {
namespace {

// Column widths shared with the job list's column titles.
constexpr int sourceColumn = 96;
// These widths are fixed, so the name column takes what remains. The four add up to 428 and the
// row's side margins to 32, so a row 900 wide leaves 440 for the name column, its own 16 of right
// margin included.
constexpr int resultColumn = 120;
constexpr int statusColumn = 140;
constexpr int actionsColumn = 72;

AdaptiveColor adaptiveFor(Tone tone) {
    switch (tone) {
        case Tone::primary: return Theme::primary;
        case Tone::secondary: return Theme::secondary;
        case Tone::success: return Theme::success;
        case Tone::accent: break;
    }
    return Theme::primary;
}

// Builds a label in a kit font size and a tone. The accent is applied after construction because
// adaptiveFor() can't express it. The parent owns the label.
TextLabel* toned(const QString& text, int size, Tone tone, QWidget* parent) {
    auto* label = new TextLabel(text, kitFont(size), adaptiveFor(tone), parent);
    if (tone == Tone::accent) label->setAccentColor();
    return label;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The square picture: the job's thumbnail cropped to fill, or the photo symbol on the field colour.
class Thumbnail : public QWidget {
public:
    // The picture is taken by value and moved in, so the widget keeps its own image. The fixed 48
    // by 48 size means a new picture never changes the row's layout.
    Thumbnail(std::optional<QImage> image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        // The clip is set before the choice between picture and symbol, so both get the same
        // rounded corners, and it also cuts off whatever part of a picture overflows the square.
        clip.addRoundedRect(QRectF(rect()), 9, 9);
        painter.setClipPath(clip);
        const Theme theme = Theme::of(*this);
        if (image_ && !image_->isNull()) {
            // Expanding makes the shorter side fill the square: a 200 by 100 picture becomes 96 by
            // 48. The target then starts at x = (48 - 96) / 2 = -24, so 24 pixels are cropped from
            // each side.
            const QSize filled = image_->size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target((width() - filled.width()) / 2, (height() - filled.height()) / 2, filled.width(),
                               filled.height());
            painter.drawImage(target, *image_);
            // Nothing is painted behind a picture, so the field colour belongs to the symbol case
            // alone.
            return;
        }
        painter.fillRect(rect(), theme.color(Theme::field));
        // The desktop's second-level title font is 17 pixels.
        const int symbol = symbolSize(17);
        Icons::installed().paint(painter, "photo",
                                 QRectF((width() - symbol) / 2.0, (height() - symbol) / 2.0, symbol, symbol),
                                 theme.color(Theme::secondary));
    }

private:
    std::optional<QImage> image_;
};

// A status marker: a dot, a symbol, or a small turning arc for a running job.
class Marker : public QWidget {
public:
    Marker(StatusMarker kind, Tone tone, QWidget* parent) : QWidget(parent), kind_(kind), tone_(tone) {
        // The width follows the kind, so the status text starts closer to a small dot than to a
        // symbol. The height is 13 for each kind, which keeps the status line's height steady when
        // the status changes.
        setFixedSize(kind == StatusMarker::spinner ? 12 : (kind == StatusMarker::smallDot ? 6 : 13), 13);
        if (kind == StatusMarker::spinner) {
            // Only a spinner gets a timer, so other markers cause no repeated repaints. The timer
            // is a child of the marker and ends with it.
            auto* timer = new QTimer(this);
            timer->setInterval(80);
            connect(timer, &QTimer::timeout, this, [this] {
                // Twelve steps of 80 milliseconds make one turn in 960 milliseconds. The modulo
                // keeps step_ within 0 to 11, which the age calculation in paintEvent relies on.
                step_ = (step_ + 1) % 12;
                update();
            });
            timer->start();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(*this);
        // The accent comes from Theme::accent() directly, since adaptiveFor() would answer with
        // primary for it.
        const QColor color = tone_ == Tone::accent ? Theme::accent() : theme.color(adaptiveFor(tone_));
        const QRectF box = rect();
        switch (kind_) {
            case StatusMarker::smallDot:
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawEllipse(box.center(), 2.5, 2.5);
                break;
            case StatusMarker::spinner: {
                // The desktop's smallest busy indicator: twelve spokes, the newest brightest.
                painter.translate(box.center());
                for (int spoke = 0; spoke < 12; ++spoke) {
                    // Adding 12 keeps the left side of the modulo positive: spoke 0 at step 11
                    // gives 1, not -11. At step 3, spoke 3 has age 0 and full opacity, while spoke
                    // 2 has age 11 and an opacity of about 0.15.
                    const int age = (spoke - step_ + 12) % 12;
                    painter.setPen(QPen(withOpacity(color, 1.0 - age / 13.0), 1.5, Qt::SolidLine, Qt::RoundCap));
                    painter.drawLine(QPointF(0, -2.6), QPointF(0, -5.4));
                    // Each spoke is drawn as the same upright line; turning the painter by 30
                    // degrees after each one spreads the twelve over the full circle.
                    painter.rotate(30);
                }
                break;
            }
            case StatusMarker::checkmark: Icons::installed().paint(painter, "checkmark", box, color); break;
            case StatusMarker::exclamation:
                Icons::installed().paint(painter, "exclamationmark.circle", box, color);
                break;
            case StatusMarker::dot:
                // The box is inset by one pixel on each side, so this dot is painted into 11 by 11
                // of the marker's 13 by 13.
                Icons::installed().paint(painter, "circle.fill", box.adjusted(1, 1, -1, -1), color);
                break;
        }
    }

private:
    StatusMarker kind_;
    Tone tone_;
    int step_ = 0;
};

// Wraps a layout in a widget because a fixed width can be set on a widget but not on a bare
// layout. The holder takes ownership of the layout, and the widgets in it become the holder's
// children, whatever parent they were created with.
QWidget* column(QLayout* content, int width, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setLayout(content);
    holder->setFixedWidth(width);
    return holder;
}

// The layout is returned without a parent, so the caller must hand it to a widget or another
// layout, which then owns it. Margins are zeroed because a layout installed on a widget otherwise
// takes the style's margins.
QVBoxLayout* stack(int spacing) {
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

// Gives no image when the job has no thumbnail, a side is not positive or the pixel buffer is too
// short. Four bytes are needed per pixel, so 48 by 32 requires at least 6144 bytes; a shorter
// buffer would be read past its end.
std::optional<QImage> thumbnailImage(const app::ImageJob& job) {
    if (!job.thumbnail) return std::nullopt;
    const auto& thumb = *job.thumbnail;
    if (thumb.width <= 0 || thumb.height <= 0 ||
        static_cast<std::int64_t>(thumb.rgba.size()) < thumb.width * thumb.height * 4)
        return std::nullopt;
    // This image only borrows the job's bytes. The explicit stride of width times 4 says that rows
    // follow each other without padding.
    const QImage view(thumb.rgba.data(), static_cast<int>(thumb.width), static_cast<int>(thumb.height),
                      static_cast<qsizetype>(thumb.width * 4), QImage::Format_RGBA8888);
    // The deep copy lets the result outlive the job and its buffer.
    return view.copy();
}

// The content is moved into content_ first, so the body must read content_; the parameter no
// longer holds the texts by then.
JobRow::JobRow(JobRowContent content, std::optional<QImage> thumbnail, Act act, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
    setFont(kitFont(12));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 15, 16, 15);
    row->setSpacing(0);

    // Name column: picture, then the name, dimension and origin lines; 16 of space before the sizes.
    auto* name = new QHBoxLayout;
    name->setContentsMargins(0, 0, 16, 0);
    name->setSpacing(14);
    name->addWidget(new Thumbnail(std::move(thumbnail), this), 0, Qt::AlignVCenter);
    auto* lines = stack(9);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(0);
    auto* stem = new TextLabel(qs(content_.stem), kitFont(12), Theme::primary, this);
    stem->setMaximumLines(1);
    // Flush against the extension, so the two read as one name.
    stem->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Together with the zero minimum width this lets the stem give way when the column is narrow,
    // so the extension after it stays visible.
    stem->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    stem->setMinimumWidth(0);
    nameLine->addWidget(stem, 0);
    if (!content_.extension.empty())
        nameLine->addWidget(new TextLabel(qs(content_.extension), kitFont(12), Theme::primary, this), 0);
    // The stretch takes the spare width after the name, keeping stem and extension together at the
    // left.
    nameLine->addStretch(1);
    // One holder carries the tooltip and the accessible name, so they apply to the whole file name
    // and not to stem and extension separately.
    auto* nameHolder = new QWidget(this);
    nameHolder->setLayout(nameLine);
    nameLine->setContentsMargins(0, 0, 0, 0);
    nameHolder->setToolTip(qs(content_.tooltip));
    nameHolder->setAccessibleName(qs(content_.accessibleName));
    lines->addWidget(nameHolder);
    lines->addWidget(toned(qs(content_.dimensions), 11, Tone::secondary, this));
    if (content_.clipboardLine) lines->addWidget(toned(qs(*content_.clipboardLine), 11, Tone::secondary, this));
    name->addLayout(lines, 1);
    // This is the only column with a stretch factor, so it alone grows and shrinks with the row.
    row->addLayout(name, 1);

    auto* source = stack(0);
    source->addWidget(toned(qs(content_.sourceSize), 12, Tone::primary, this));
    row->addWidget(column(source, sourceColumn, this), 0, Qt::AlignVCenter);

    auto* result = stack(7);
    result->addWidget(toned(qs(content_.sizeLine), 12, Tone::primary, this));
    if (content_.saving)
        result->addWidget(
            toned(qs(content_.saving->text), 10, content_.saving->reduced ? Tone::success : Tone::secondary, this));
    row->addWidget(column(result, resultColumn, this), 0, Qt::AlignVCenter);

    auto* status = stack(7);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(5);
    statusLine->addWidget(new Marker(content_.marker, content_.statusTone, this), 0, Qt::AlignVCenter);
    // The text takes what the marker leaves: beside a 13 wide symbol and the gap of 5, that is 122
    // of the column's 140.
    statusLine->addWidget(toned(qs(content_.statusText), 12, content_.statusTone, this), 1);
    status->addLayout(statusLine);
    if (content_.keptOriginal) status->addWidget(toned(qs(*content_.keptOriginal), 10, Tone::secondary, this));
    if (content_.error) {
        auto* error = new TextLabel(qs(*content_.error), kitFont(10), Theme::danger, this);
        error->setMaximumLines(2);
        // The label is limited to two lines, so the tooltip carries the full message.
        error->setToolTip(qs(*content_.error));
        status->addWidget(error);
    }
    row->addWidget(column(status, statusColumn, this), 0, Qt::AlignVCenter);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(6);
    actions->addStretch(1);
    // The lambda may capture by reference because it is called only inside this constructor.
    auto addButton = [&](const RowButton& rowButton) {
        auto* button = new IconButton(rowButton.icon, qs(rowButton.help), this);
        // The click handler runs long after the constructor has returned, so it holds copies of
        // the callback, the button description and the URL. The URL is passed for each action,
        // though only a completed job with an output has one filled in.
        connect(button, &QAbstractButton::clicked, this, [act, rowButton, url = content_.revealURL] {
            if (act) act(rowButton.action, url);
        });
        actions->addWidget(button);
    };
    // Without a first button a flexible space takes its slot, so the second one keeps the right edge.
    if (content_.firstButton) addButton(*content_.firstButton);
    addButton(content_.secondButton);
    // With two buttons this second stretch balances the first, so the pair sits centred in the
    // column.
    if (content_.firstButton) actions->addStretch(1);
    row->addWidget(column(actions, actionsColumn, this), 0, Qt::AlignVCenter);
}

}  // namespace mirelo::ui
