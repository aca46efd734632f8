// The form's first two cards: output quality with its slider, and where the outputs are saved.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Containers.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/IconButton.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/Segments.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/kit/Theme.h"
#include "mirelo/ui/presets/PresetControls.h"
#include "mirelo/ui/presets/PresetEditorSheet.h"
#include "mirelo/ui/presets/QualitySliderScale.h"

namespace mirelo::ui::presets {
namespace {

// Setting the layout on the holder also gives it the widgets already added to that layout, so the
// builders below can create labels and buttons without a parent. The margins are set here,
// replacing whatever the caller's layout had.
QWidget* inset(QLayout* content) {
    auto* holder = new QWidget;
    content->setContentsMargins(18, 18, 18, 18);
    holder->setLayout(content);
    return new Card(holder);
}

// Rows add no margins of their own, so inset() alone decides the distance to the card's edge, 18
// on each side.
QHBoxLayout* plainRow(int spacing = 8) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

}  // namespace

// Paints the icon and title into a pixmap instead of setting label text, so the result is fixed at
// the size, pixel ratio and theme colour found during this build.
QWidget* PresetEditorSheet::cardHeader(const char* icon, const char* key) {
    const ButtonLabel label = buttonText(text(key), kitFont(13, QFont::DemiBold), icon);
    auto* title = new QLabel;
    const QSize size = label.sizeHint();
    title->setFixedSize(size);
    // The pixmap is allocated in device pixels but painted in logical ones: at a ratio of 2, a 100
    // by 20 title gets 200 by 40 pixels while the painter still works in 100 by 20.
    QPixmap picture(size * devicePixelRatioF());
    picture.setDevicePixelRatio(devicePixelRatioF());
    // A new pixmap starts with undefined content, so it is cleared before the title is drawn over
    // it.
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        label.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), Theme::of(*this).color(Theme::primary));
    }
    title->setPixmap(picture);
    return title;
}

// Called by rebuild() for a fresh card each time. Later changes of level do not come back here:
// the slider writes to the draft and refreshLive() updates the label remembered in qualityLevel_.
QWidget* PresetEditorSheet::buildQualityCard() {
    const Preset& draft = state_.draft();
    auto* column = new QVBoxLayout;
    column->setSpacing(17);

    auto* header = plainRow();
    header->addWidget(cardHeader("slider.horizontal.3", "image_quality"));
    header->addWidget(new InfoPopoverButton(text("image_quality"), "slider.horizontal.3",
                                            {{std::nullopt, text("image_quality_note")}}));
    header->addStretch(1);
    auto* level = new TextLabel(qualityLevelText(), kitFont(13), Theme::secondary);
    level->setObjectName(QStringLiteral("qualityLevel"));
    qualityLevel_ = level;
    header->addWidget(level);
    column->addLayout(header);

    auto* slider = new QualitySlider;
    slider->setObjectName(QStringLiteral("qualitySlider"));
    slider->setAccessibleName(text("image_quality"));
    // Set before the signal is connected, so showing the stored quality neither writes to the
    // draft nor starts refreshLive() in the middle of a rebuild.
    slider->setValue(static_cast<int>(rawValue(draft.quality)));
    // The slider stays while it is dragged; only the texts that show the level follow.
    connect(slider, &QSlider::valueChanged, this, [this](int value) {
        state_.draft().quality = qualityFromSliderValue(value);
        refreshLive();
    });
    column->addWidget(slider);

    auto* ends = plainRow();
    ends->addWidget(new TextLabel(text("smaller_file"), kitFont(11), Theme::secondary));
    ends->addStretch(1);
    // refreshLive() does not touch this caption, so a change of output formats needs a full
    // rebuild to switch it between the two texts.
    ends->addWidget(
        new TextLabel(text(state_.allPNG() ? "lossless" : "higher_quality"), kitFont(11), Theme::secondary));
    column->addLayout(ends);
    return inset(column);
}

// Only the highest level is renamed, and only while state_.allPNG() holds; otherwise the raw value
// picks the text, so a raw value of 3 looks up "quality_3".
QString PresetEditorSheet::qualityLevelText() const {
    const Quality quality = state_.draft().quality;
    if (state_.allPNG() && quality == Quality::highest) return text("lossless");
    return text("quality_" + std::to_string(rawValue(quality)));
}

// Only the first output decides the extension. With no outputs, or a first output that keeps the
// original format, it stays png: the subfolder name "web" then gives "/ web / example.png".
QString PresetEditorSheet::exampleSubfolderPath() const {
    const Preset& draft = state_.draft();
    std::string extension = "png";
    if (!draft.outputs.empty() && draft.outputs.front().format != OutputFormat::original)
        extension = std::string(rawValue(draft.outputs.front().format));
    return QString::fromStdString("/ " + draft.subfolderName + " / example." + extension);
}

// Changes that alter which controls are present or enabled schedule a rebuild, while typing the
// subfolder name only calls refreshLive(), so the field keeps its caret.
QWidget* PresetEditorSheet::buildSaveCard() {
    Preset& draft = state_.draft();
    auto* column = new QVBoxLayout;
    column->setSpacing(14);

    auto* header = plainRow();
    header->addWidget(cardHeader("arrow.down.to.line", "save_to"));
    header->addStretch(1);
    column->addLayout(header);

    std::vector<QString> titles;
    std::vector<SaveMode> modes(allSaveModes.begin(), allSaveModes.end());
    // Titles are made by walking modes, so both lists share one order and a title's position
    // identifies its mode.
    for (SaveMode mode : modes) titles.push_back(text("save_" + std::string(rawValue(mode))));
    auto* segments = new Segments(titles,
                                  bindSegments<SaveMode>(
                                      modes, [this] { return state_.draft().saveMode; },
                                      [this](SaveMode mode) {
                                          state_.draft().saveMode = mode;
                                          // The folder row exists only in fixed mode, so the card
                                          // must be built again. The rebuild waits for the event
                                          // loop and thus runs after this handler has returned.
                                          scheduleRebuild();
                                      }),
                                  true);
    segments->setObjectName(QStringLiteral("saveMode"));
    column->addWidget(segments);

    if (draft.saveMode == SaveMode::fixed) {
        auto* row = plainRow(10);
        const QString path =
            draft.folderPath.empty() ? text("choose_folder_required") : QString::fromStdString(draft.folderPath);
        auto* label = new TextLabel(path, kitFont(13), Theme::secondary);
        label->setObjectName(QStringLiteral("folderPath"));
        // An explicit small minimum lets the layout shrink the label, so a long path cannot push
        // the button out of the row.
        label->setMinimumWidth(10);
        // Folder names may contain angle brackets, which must not be read as rich text.
        label->setTextFormat(Qt::PlainText);
        // Cutting in the middle keeps both the start of the path and its last folder readable. The
        // width is measured with the label's own font, so the label has to exist first.
        label->setText(label->fontMetrics().elidedText(path, Qt::ElideMiddle, 360));
        row->addWidget(label, 1);
        auto* choose = new PillButton(buttonText(text("choose_folder"), kitFont(13, QFont::Medium)), false);
        choose->setObjectName(QStringLiteral("chooseFolder"));
        connect(choose, &QAbstractButton::clicked, this, [this] { chooseFolder(); });
        row->addWidget(choose);
        column->addLayout(row);
    }

    auto* subfolder = plainRow(10);
    subfolder->addWidget(new TextLabel(text("use_subfolder"), kitFont(13), Theme::primary));
    subfolder->addStretch(1);
    auto* example = new TextLabel(exampleSubfolderPath(), kitFont(11), Theme::secondary);
    example->setObjectName(QStringLiteral("subfolderExample"));
    example->setMaximumWidth(170);
    example->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // refreshLive() writes through this pointer, so the example follows each typed character.
    example_ = example;
    subfolder->addWidget(example);
    auto* name = new QLineEdit(QString::fromStdString(draft.subfolderName));
    name->setObjectName(QStringLiteral("subfolderName"));
    name->setAccessibleName(text("use_subfolder"));
    name->setPlaceholderText(QStringLiteral("mirelo"));
    name->setFrame(false);
    name->setFont(kitFont(13));
    name->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    name->setEnabled(draft.useSubfolder);
    // textEdited reports only the user's typing, not text set by code.
    connect(name, &QLineEdit::textEdited, this, [this](const QString& typed) {
        state_.draft().subfolderName = typed.toStdString();
        refreshLive();
    });
    auto* nameHolder = new QWidget;
    auto* nameInset = new QHBoxLayout(nameHolder);
    nameInset->setContentsMargins(8, 0, 8, 0);
    nameInset->addWidget(name);
    auto* frame = new FieldFrame(nameHolder, false);
    frame->setFixedSize(103, 30);
    frame->setEnabled(draft.useSubfolder);
    subfolder->addWidget(frame);
    auto* useSubfolder = new SmallSwitch(text("use_subfolder"));
    useSubfolder->setObjectName(QStringLiteral("useSubfolder"));
    // Must come before the connection: otherwise a draft with the subfolder on would emit toggled
    // during each build and schedule the next rebuild without end.
    useSubfolder->setChecked(draft.useSubfolder);
    connect(useSubfolder, &QAbstractButton::toggled, this, [this](bool on) {
        // Only the flag changes; the subfolder name stays in the draft and reappears when the
        // switch is turned on again.
        state_.draft().useSubfolder = on;
        scheduleRebuild();
    });
    subfolder->addWidget(useSubfolder);
    column->addLayout(subfolder);

    auto* overwrite = plainRow(10);
    overwrite->addWidget(new TextLabel(text("replace_filename"), kitFont(13), Theme::primary));
    overwrite->addStretch(1);
    overwrite->addWidget(new TextLabel(text("replace_note"), kitFont(11), Theme::secondary));
    auto* replace = new SmallSwitch(text("replace_filename"));
    replace->setObjectName(QStringLiteral("overwrite"));
    // Checked before connecting for the same reason as the subfolder switch.
    replace->setChecked(draft.overwrite);
    connect(replace, &QAbstractButton::toggled, this, [this](bool on) {
        state_.draft().overwrite = on;
        scheduleRebuild();
    });
    overwrite->addWidget(replace);
    column->addLayout(overwrite);
    return inset(column);
}

}  // namespace mirelo::ui::presets
