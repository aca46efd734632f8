// The form's outputs card: one row per output with naming, format, size and suffix, its preview and footer.
#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Containers.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/IconButton.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/kit/ScreenPlacement.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/kit/Theme.h"
#include "mirelo/ui/presets/PresetControls.h"
#include "mirelo/ui/presets/PresetEditorSheet.h"

namespace mirelo::ui::presets {
namespace {

// Builds the outputs card from state_.draft(), with a row, a preview box and, where there are
// several outputs, a footer for each. Handlers capture the output's position, so they fit only the
// list the card was built from; menu choices, adding, removing and schemes therefore change state_
// and then call scheduleRebuild. Typing calls refreshLive instead. What must outlast a row, such
// as the suffix caret in suffixCursors_ and the preview's place in previewHolders_, is stored by
// output id.
QString formatName(const app::AppPreferences& preferences, OutputFormat format) {
    if (format == OutputFormat::original) return QString::fromStdString(preferences.text("original_format"));
    return QString::fromStdString(std::string(rawValue(format))).toUpper();
}

// The field draws no frame or background of its own, because framed puts it inside a FieldFrame
// that does.
QLineEdit* plainField(const QString& value, const QString& placeholder, QWidget* parent = nullptr) {
    auto* field = new QLineEdit(value, parent);
    field->setFrame(false);
    field->setFont(kitFont(13));
    field->setPlaceholderText(placeholder);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    return field;
}

// Wraps a cell's layout in a frame of the common row height. Without a positive width the frame
// stays free to stretch, as the naming cell does.
QWidget* framed(QLayout* content, bool highlight, int width = -1) {
    auto* holder = new QWidget;
    holder->setLayout(content);
    auto* frame = new FieldFrame(holder, highlight);
    frame->setFixedHeight(38);
    if (width > 0) frame->setFixedWidth(width);
    return frame;
}

// The room a cell leaves before its content.
constexpr int cellInset = 10;

// Only the left side gets an inset, so a menu at the end of the row reaches the cell's right edge.
QHBoxLayout* cellRow(int spacing, int left = cellInset) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(left, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

struct SchemeLook {
    OutputScheme scheme;
    const char* icon;
};
// The popup lists the schemes in this order, and only those named here can be picked from it.
constexpr SchemeLook schemeLooks[] = {{OutputScheme::icons, "square.grid.2x2"},
                                      {OutputScheme::web, "globe"},
                                      {OutputScheme::share, "square.and.arrow.up"},
                                      {OutputScheme::social, "person.2"},
                                      {OutputScheme::product, "shippingbox"}};

}  // namespace

// Shows one line of names with a dot between them, and below it a conflict note if needed. The
// caption says whether the names come from real images or from the invented samples.
QWidget* PresetEditorSheet::buildPreview(const FilenamePreview& preview) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(2, 0, 0, 0);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(new TextLabel(text(preview.isSample ? "filename_sample_preview" : "filename_preview"), kitFont(11),
                                  Theme::secondary));
    for (std::size_t i = 0; i < preview.names.size(); ++i) {
        if (i > 0) line->addWidget(new TextLabel(QStringLiteral("\u00B7"), kitFont(11), Theme::secondary));
        const QString name = QString::fromStdString(preview.names[i]);
        auto* label = new TextLabel(name, kitFont(11), Theme::primary);
        label->setObjectName(QStringLiteral("previewName"));
        label->setToolTip(name);
        label->setMinimumWidth(40);
        // Cutting in the middle keeps both the start of the name and its extension in view within
        // 220 pixels. The tooltip and the fullName property still hold the whole name.
        label->setText(label->fontMetrics().elidedText(name, Qt::ElideMiddle, 220));
        label->setProperty("fullName", name);
        line->addWidget(label, 0);
    }
    line->addStretch(1);
    column->addLayout(line);
    if (preview.hasConflict)
        column->addWidget(new TextLabel(text("filename_preview_conflict"), kitFont(11), Theme::secondary));
    return box;
}

// The mode decides the content: two fields for a box, one for a width, height or scale, and just
// the menu for the original size. The cell gets a fixed width of 200, which buildOutputRow reads
// back when it makes room for a long format title.
QWidget* PresetEditorSheet::buildSizeCell(std::size_t i) {
    const OutputSpec& output = state_.draft().outputs[i];
    const ResizeMode mode = output.resize.mode;
    auto* row = cellRow(4);
    if (mode == ResizeMode::dimensions) {
        // Width comes first, then height; the flag also tells boxText and setBoxText which side is
        // meant.
        for (bool width : {true, false}) {
            auto* side = new QHBoxLayout;
            side->setSpacing(3);
            auto* letter =
                new TextLabel(width ? QStringLiteral("W") : QStringLiteral("H"), kitFont(13), Theme::secondary);
            letter->setFixedWidth(12);
            side->addWidget(letter);
            // A side without a number comes back as empty text, so the placeholder shows that it
            // is automatic.
            auto* field = plainField(QString::fromStdString(state_.boxText(i, width)), text("automatic"));
            field->setObjectName(width ? QStringLiteral("boxWidth") : QStringLiteral("boxHeight"));
            field->setAccessibleName(text(width ? "width" : "height"));
            // textEdited fires for the user's typing only, not when code sets the text, so filling
            // the field never writes back to the state.
            connect(field, &QLineEdit::textEdited, this, [this, i, width](const QString& typed) {
                state_.setBoxText(i, width, typed.toStdString());
                refreshLive();
            });
            side->addWidget(field, 1);
            row->addLayout(side, 1);
        }
        row->addWidget(new TextLabel(QStringLiteral("px"), kitFont(13), Theme::secondary));
    } else if (mode != ResizeMode::original) {
        // A scale needs no word in front, as the percent sign after the field already tells it
        // from a pixel size.
        if (mode != ResizeMode::scale)
            row->addWidget(
                new TextLabel(text(mode == ResizeMode::width ? "width" : "height"), kitFont(13), Theme::primary));
        auto* field = plainField(QString::fromStdString(state_.valueText(i)), {});
        field->setObjectName(QStringLiteral("sizeValue"));
        field->setAccessibleName(text(mode == ResizeMode::scale   ? "custom_scale"
                                      : mode == ResizeMode::width ? "width"
                                                                  : "height"));
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& typed) {
            state_.setValueText(i, typed.toStdString());
            refreshLive();
        });
        row->addWidget(field, 1);
        row->addWidget(new TextLabel(mode == ResizeMode::scale ? QStringLiteral("%") : QStringLiteral("px"),
                                     kitFont(13), Theme::secondary));
    }

    const double value = output.resize.value;
    // Returns a handler for an exact size. It holds copies of position, mode and value, because
    // the menu runs it after this function has returned.
    auto set = [this, i](ResizeMode m, double v) {
        return [this, i, m, v] {
            state_.setResize(i, m, v);
            scheduleRebuild();
        };
    };
    // Leaves the value to chooseResizeMode, so picking width again at 1200 keeps 1200, where set
    // would put in a fixed number.
    auto choose = [this, i](ResizeMode m) {
        return [this, i, m] {
            state_.chooseResizeMode(i, m);
            scheduleRebuild();
        };
    };
    const bool scale = mode == ResizeMode::scale;
    // The percentages are ticked only in scale mode, so a width of 50 pixels doesn't tick 50%. The
    // custom scale is ticked for every scale, so at 50 both entries are.
    PopupMenuGroups groups{{{text("original_size"), mode == ResizeMode::original, set(ResizeMode::original, 100)},
                            {QStringLiteral("25%"), scale && value == 25, set(ResizeMode::scale, 25)},
                            {QStringLiteral("50%"), scale && value == 50, set(ResizeMode::scale, 50)},
                            {QStringLiteral("75%"), scale && value == 75, set(ResizeMode::scale, 75)}},
                           {{text("dimensions"), mode == ResizeMode::dimensions, choose(ResizeMode::dimensions)},
                            {text("width"), mode == ResizeMode::width, choose(ResizeMode::width)},
                            {text("height"), mode == ResizeMode::height, choose(ResizeMode::height)},
                            {text("custom_scale"), scale, choose(ResizeMode::scale)}}};
    // Beside number fields the menu shows no title, and its accessible name has to say what it is
    // for.
    auto* menu = new PopupMenuControl(new FieldLabel(mode == ResizeMode::original ? text("original_size") : QString()),
                                      std::move(groups));
    menu->setObjectName(QStringLiteral("sizeMenu"));
    menu->setAccessibleName(text("output_size"));
    // With no field in the cell the menu takes all the room; otherwise it keeps to its own size
    // and the fields stretch.
    row->addWidget(menu, mode == ResizeMode::original ? 1 : 0);
    auto* cell = framed(row, mode == ResizeMode::original, 200);
    // The focus ring goes round the whole cell, as the menu may be only a small part of it.
    menu->setFocusRingFrame(*cell, 9);
    cell->setToolTip(text("dimensions_note"));
    return cell;
}

// Lays out naming, format, size and suffix from left to right. The size cell is built before the
// format cell, though it is added after it, because the two share out their widths first.
QWidget* PresetEditorSheet::buildOutputRow(std::size_t i) {
    const OutputSpec& output = state_.draft().outputs[i];
    auto* rowWidget = new QWidget;
    rowWidget->setObjectName(QStringLiteral("outputRow"));
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    // Naming.
    const bool custom = usesCustomName(output.filenameMode);
    auto* naming = cellRow(6);
    // The name field takes the stretch here, and the menu after it shrinks to a control without a
    // title.
    if (custom) {
        auto* name = plainField(QString::fromStdString(output.customName), text("custom_filename_example"));
        name->setObjectName(QStringLiteral("customName"));
        name->setAccessibleName(text("custom_filename"));
        connect(name, &QLineEdit::textEdited, this, [this, i](const QString& typed) {
            state_.setCustomName(i, typed.toStdString());
            refreshLive();
        });
        naming->addWidget(name, 1);
    }
    PopupMenuGroups namingModes(1);
    for (FilenameMode mode : allFilenameModes) {
        // In the menu the original mode has a text of its own; the title on the closed cell uses
        // the plain key for every mode.
        const std::string key =
            mode == FilenameMode::original ? "filename_original_variables" : "filename_" + std::string(rawValue(mode));
        namingModes[0].push_back({text(key), mode == output.filenameMode, [this, i, mode] {
                                      state_.setNamingMode(i, mode);
                                      scheduleRebuild();
                                  }});
    }
    const QString modeTitle = text("filename_" + std::string(rawValue(output.filenameMode)));
    auto* namingMenu = new PopupMenuControl(new FieldLabel(custom ? QString() : modeTitle), std::move(namingModes));
    namingMenu->setObjectName(QStringLiteral("namingMenu"));
    // The visible label is empty for custom names, so the current mode is given here in either
    // case.
    namingMenu->setAccessibleName(modeTitle);
    naming->addWidget(namingMenu, custom ? 0 : 1);
    auto* namingCell = framed(naming, !custom);
    namingMenu->setFocusRingFrame(*namingCell, 9);
    row->addWidget(namingCell, 1);

    // Format.
    PopupMenuGroups formats(1);
    for (OutputFormat format : allOutputFormats)
        formats[0].push_back({formatName(preferences_, format), format == output.format, [this, i, format] {
                                  state_.setFormat(i, format);
                                  scheduleRebuild();
                              }});
    auto* formatRow = cellRow(0);
    auto* formatLabel = new FieldLabel(formatName(preferences_, output.format));
    auto* formatMenu = new PopupMenuControl(formatLabel, std::move(formats));
    formatMenu->setObjectName(QStringLiteral("formatMenu"));
    formatMenu->setAccessibleName(formatLabel->title());
    formatRow->addWidget(formatMenu, 1);
    // A format title too long for the cell's 93 takes the room the size cell leaves unused while it shows
    // only its menu; the naming cell keeps its share.
    auto* sizeCell = buildSizeCell(i);
    int formatWidth = 93;
    if (output.resize.mode == ResizeMode::original) {
        // A label made only for measuring gives the least width at which the size menu still shows
        // its title.
        const int sizeNeeds = cellInset + FieldLabel(text("original_size")).compactWidth();
        // setFixedWidth also sets the maximum, so maximumWidth() gives the cell's 200 before any
        // layout has run. The lower bound of 0 keeps the range for clamp in order.
        const int spare = std::max(0, sizeCell->maximumWidth() - sizeNeeds);
        // Say the size title needs 100 and the format title 120. Then sizeNeeds is 110, spare is
        // 90 and extra is 10 + 120 - 93 = 37, so format gets 130 and size 163. A format title of
        // 200 would ask for 117 but get 90.
        const int extra = std::clamp(cellInset + formatLabel->compactWidth() - formatWidth, 0, spare);
        formatWidth += extra;
        // The size cell gives up exactly what the format cell gains, so their sum stays at 293.
        sizeCell->setFixedWidth(sizeCell->maximumWidth() - extra);
    }
    auto* formatCell = framed(formatRow, true, formatWidth);
    formatMenu->setFocusRingFrame(*formatCell, 9);
    row->addWidget(formatCell);
    row->addWidget(sizeCell);

    // Suffix.
    if (usesSuffix(output.filenameMode)) {
        // The caret is the output's, not the row's: a rebuilt row inserts where the user left it.
        auto& cursor = suffixCursors_[output.id];
        // The map lookup leaves an empty pointer for an output seen for the first time; later
        // builds find the same cursor again.
        if (!cursor) cursor = std::make_shared<SuffixCursor>();
        auto* suffix =
            new SuffixInput(preferences_, QString::fromStdString(output.suffix), cursor, [this, i](const QString& typed) {
                // Read before setSuffix, so that only the step from no pending reveal to one
                // counts. Further typing while the reveal waits doesn't queue another.
                const bool wasRevealing = state_.previewToReveal().has_value();
                state_.setSuffix(i, typed.toStdString());
                refreshLive();
                // Turning to variable naming adds a preview under the row, so the form is laid out again.
                if (!wasRevealing && state_.previewToReveal() && previewHolders_.count(state_.draft().outputs[i].id))
                    QTimer::singleShot(0, this, [this] { revealPreview(); });
            });
        suffix->setObjectName(QStringLiteral("suffixInput"));
        row->addWidget(suffix);
    } else {
        // A disabled field keeps the suffix column filled, and its placeholder says that no suffix
        // is needed in this mode.
        auto* none = new QLineEdit;
        none->setEnabled(false);
        none->setFrame(false);
        none->setFont(kitFont(12));
        none->setPlaceholderText(text("no_suffix_needed"));
        none->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
        auto* holder = cellRow(0);
        holder->addWidget(none);
        row->addWidget(framed(holder, false, 90));
    }
    return rowWidget;
}

void PresetEditorSheet::openSchemes(QWidget* anchor) {
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("outputSchemes"));
    // A popup closes on a click outside it, so it has to free itself; each opening builds a new
    // one.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFixedWidth(300);
    popup->setAutoFillBackground(true);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    column->addWidget(new TextLabel(text("output_schemes"), kitFont(13, QFont::DemiBold), Theme::primary, popup));
    auto* note = new TextLabel(text("common_output_schemes"), kitFont(11), Theme::secondary, popup);
    note->setWordWrap(true);
    column->addWidget(note);
    for (const SchemeLook& look : schemeLooks) {
        const std::string key = "output_scheme_" + std::string(rawValue(look.scheme));
        // The button's own text is empty; what the user sees are the symbol and the two labels
        // laid over it.
        auto* button =
            new HoverButton(buttonText({}, kitFont(13)), HoverButton::clear(), {Theme::selected, 0.55}, 8, popup);
        button->setObjectName(QStringLiteral("scheme-") + QString::fromStdString(std::string(rawValue(look.scheme))));
        // The row's parts are children that let clicks through to the button behind them.
        auto* line = new QHBoxLayout(button);
        line->setContentsMargins(8, 8, 8, 8);
        line->setSpacing(12);
        auto* symbol = new QLabel(button);
        symbol->setFixedWidth(28);
        symbol->setAlignment(Qt::AlignCenter);
        // Drawn for the screen's pixel ratio, so the symbol stays sharp on high-density displays.
        symbol->setPixmap(Icons::installed().pixmap(look.icon, 20, Theme::accent(), devicePixelRatioF()));
        line->addWidget(symbol);
        auto* words = new QVBoxLayout;
        words->setSpacing(4);
        words->addWidget(new TextLabel(text(key), kitFont(13, QFont::Medium), Theme::primary, button));
        auto* detail = new TextLabel(text(key + "_description"), kitFont(11), Theme::secondary, button);
        detail->setWordWrap(true);
        words->addWidget(detail);
        line->addLayout(words, 1);
        // This has to come after the last label is made, since findChildren sees only children
        // that exist by now. A label added later would catch the clicks on its part of the button.
        for (QWidget* child : button->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // With no text of its own the button can't tell how tall its parts are, so the height
        // comes from their layout.
        button->setMinimumHeight(line->sizeHint().height());
        const OutputScheme scheme = look.scheme;
        // Closing the popup from its own button works because Qt deletes a WA_DeleteOnClose widget
        // later, from the event loop.
        connect(button, &QAbstractButton::clicked, this, [this, popup, scheme] {
            state_.applyScheme(scheme);
            popup->close();
            scheduleRebuild();
        });
        column->addWidget(button);
    }
    // The size has to be settled before placing, as centring on the anchor depends on it; showing
    // comes last, so the popup appears in its place.
    popup->adjustSize();
    placePopup(*popup, *anchor, PopupAlignment::centred, 4);
    popup->show();
}

// Collects everything in a layout without a parent; the widgets get theirs when the layout is set
// on the holder at the end.
QWidget* PresetEditorSheet::buildOutputsCard() {
    auto* column = new QVBoxLayout;
    column->setSpacing(14);
    column->setContentsMargins(18, 18, 18, 18);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(cardHeader("square.3.layers.3d", "output"));
    header->addWidget(new InfoPopoverButton(text("output"), "square.3.layers.3d",
                                            {{text("output_naming_note_title"), text("output_naming_note")},
                                             {text("output_size_note_title"), text("output_size_note")}}));
    header->addStretch(1);
    auto* schemes = new IconButton("plus.square.on.square", text("add_output_scheme"));
    schemes->setObjectName(QStringLiteral("addOutputScheme"));
    // The button passes itself as the anchor, so the popup is placed against it.
    connect(schemes, &QAbstractButton::clicked, this, [this, schemes] { openSchemes(schemes); });
    header->addWidget(schemes);
    auto* add = new IconButton("plus", text("add_output"));
    add->setObjectName(QStringLiteral("addOutput"));
    connect(add, &QAbstractButton::clicked, this, [this] {
        state_.addOutput();
        scheduleRebuild();
    });
    header->addWidget(add);
    column->addLayout(header);

    const auto& outputs = state_.draft().outputs;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        column->addWidget(buildOutputRow(i));
        // The box is added empty under every row, whether or not its output has a preview, so that
        // a preview can go in without moving the rows about.
        auto* previewBox = new QWidget;
        previewBox->setObjectName(QStringLiteral("filename-preview-") + QString::fromStdString(outputs[i].id.string()));
        auto* previewHolder = new QVBoxLayout(previewBox);
        previewHolder->setContentsMargins(0, 0, 0, 0);
        // Stored by id, like the entries of filenamePreviews, so each preview finds its output
        // whatever the position. A rebuild replaces the entry with the new layout.
        previewHolders_[outputs[i].id] = previewHolder;
        column->addWidget(previewBox);
        // A single output gets no footer and so no remove button, which agrees with removeOutput
        // refusing to take the last one.
        if (outputs.size() >= 2) {
            auto* footer = new QHBoxLayout;
            // An output without a name is called by its place, counted from 1, so the second one
            // gets the number 2.
            const QString title = outputs[i].name.empty()
                                      ? text("output") + QStringLiteral(" ") + QString::number(i + 1)
                                      : QString::fromStdString(outputs[i].name);
            footer->addWidget(new TextLabel(title, kitFont(12), Theme::secondary));
            footer->addStretch(1);
            auto* remove = new TextHoverButton(buttonText(text("remove_output"), kitFont(12)));
            remove->setObjectName(QStringLiteral("removeOutput"));
            // The position is right only for the list as built here: once output 1 is removed, the
            // former output 2 takes its place. The rebuild that follows gives the rows new
            // handlers.
            connect(remove, &QAbstractButton::clicked, this, [this, i] {
                state_.removeOutput(i);
                scheduleRebuild();
            });
            footer->addWidget(remove);
            column->addLayout(footer);
        }
    }
    auto* holder = new QWidget;
    holder->setLayout(column);
    return new Card(holder);
}

}  // namespace mirelo::ui::presets
