// The update window's content, drawn with the kit.
#include "mirelo/ui/update/UpdateView.h"

#include <cmath>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Containers.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/kit/Theme.h"

namespace mirelo::ui {

// A thin determinate bar, or a sliding segment while the amount is unknown. It is a progress bar to
// screen readers too: its range is 0 to 0 while the amount is unknown, which they read as busy.
class ProgressLine : public QProgressBar {
public:
    // Begins in the unknown state, in step with the empty value_. The timer is only prepared here;
    // showEvent or setValue starts it.
    explicit ProgressLine(QWidget* parent) : QProgressBar(parent) {
        setTextVisible(false);
        setRange(0, 0);
        setFixedHeight(6);
        timer_.setInterval(16);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // A step of 0.012 every 16 ms takes about 84 ticks, or roughly 1.3 seconds, for one
            // sweep before the phase wraps.
            phase_ = std::fmod(phase_ + 0.012, 1.0);
            update();
        });
    }
    // Hides the base class's integer setValue rather than overriding it, so the base is called by
    // its full name. A fraction is clamped and scaled to thousandths: 0.42 becomes 420, and 1.3
    // becomes 1000. An empty value returns the bar to the busy range.
    void setValue(std::optional<double> value) {
        value_ = value;
        if (value_) {
            setRange(0, 1000);
            QProgressBar::setValue(static_cast<int>(std::lround(std::clamp(*value_, 0.0, 1.0) * 1000)));
        } else {
            setRange(0, 0);
        }
        if (value_) {
            // A known amount is drawn still, so the ticks stop. A timer already running is left
            // alone, because starting it again would restart its interval.
            timer_.stop();
        } else if (!timer_.isActive()) {
            timer_.start();
        }
        update();
    }

protected:
    // The animation does not run while the bar is hidden; showEvent takes it up again, but only if
    // the amount is still unknown.
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void showEvent(QShowEvent*) override {
        if (!value_) timer_.start();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(*this);
        const QRectF track = QRectF(rect());
        const double radius = track.height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(Theme::selected));
        painter.drawRoundedRect(track, radius, radius);
        painter.setBrush(Theme::accent());
        if (value_) {
            const double amount = std::clamp(*value_, 0.0, 1.0);
            // The filled part is never narrower than the bar is high, so its round ends keep their
            // shape: on a track 624 wide and 6 high, 0.5 % would be 3.12 wide and is drawn 6 wide.
            // Zero draws nothing.
            if (amount > 0) painter.drawRoundedRect(QRectF(0, 0, std::max(track.height(), track.width() * amount), track.height()), radius, radius);
        } else {
            const double segment = track.width() * 0.28;
            // The segment travels from just outside the left edge to just outside the right. On a
            // 624 wide track it is 174.72 wide and starts at -174.72, is at 224.64 for phase 0.5
            // and nears 624 at the end, so the wrap happens out of sight. The clip keeps it inside
            // the track.
            const double left = -segment + (track.width() + segment) * phase_;
            painter.setClipRect(track);
            painter.drawRoundedRect(QRectF(left, 0, segment, track.height()), radius, radius);
        }
    }

private:
    std::optional<double> value_;
    // Starting at 0.3 puts the segment already in view on the first paint, instead of showing an
    // empty track.
    double phase_ = 0.3;
    QTimer timer_;
};

// The release notes' rounded panel on the window background, outlined in the separator colour.
class NotesFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(*this);
        paintOutlinedPanel(painter, rect(), 10, theme.color(Theme::background), theme.color(Theme::border));
    }
};

namespace {

constexpr int iconSize = 72;

// The application's icon; a drawn stand-in when the desktop gave the program none.
class AppIcon : public QWidget {
public:
    explicit AppIcon(QWidget* parent) : QWidget(parent) { setFixedSize(iconSize, iconSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QIcon icon = QGuiApplication::windowIcon();
        if (!icon.isNull()) {
            icon.paint(&painter, rect());
            return;
        }
        // The tile is 64 pixels wide inside the 72 pixel widget, and the symbol takes 0.56 of
        // that, 35.84 pixels, centred on it.
        const QRectF tile = QRectF(rect()).adjusted(4, 4, -4, -4);
        QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
        fill.setColorAt(0, Theme::accent().lighter(125));
        fill.setColorAt(1, Theme::accent());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(tile, 15, 15);
        const double symbol = tile.width() * 0.56;
        Icons::installed().paint(painter, "photo.on.rectangle.angled",
                                 QRectF(tile.center().x() - symbol / 2, tile.center().y() - symbol / 2, symbol, symbol),
                                 Qt::white);
    }
};

// Returns a plain holder widget and hands its layout back through the last parameter. Being a
// widget, the holder can be shown or hidden with all its rows at once; the caller still has to
// place it in a layout.
QWidget* column(QWidget* parent, int spacing, QVBoxLayout*& layout) {
    auto* holder = new QWidget(parent);
    layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return holder;
}

// A line's leading block syntax ("- ", "# ", "> ", "1. ", indentation) escaped, so only inline syntax applies.
QString inlineOnly(QString line) {
    int spaces = 0;
    while (spaces < line.size() && line[spaces] == u' ') ++spaces;
    // Markdown would drop leading spaces or read four of them as a code block. Each is swapped for
    // one no-break space, so the indentation shows and the index in spaces still points at the
    // first other character.
    line.replace(0, spaces, QString(spaces, QChar(0x00A0)));
    if (spaces < line.size()) {
        const QChar first = line[spaces];
        int digits = spaces;
        while (digits < line.size() && line[digits].isDigit()) ++digits;
        // For "12. Fix" the digits end at index 2, where the dot stands, and the backslash goes in
        // front of the dot: "12\. Fix". A number followed by anything but a dot or bracket stays
        // as it is.
        const bool numbered = digits > spaces && digits < line.size() && (line[digits] == u'.' || line[digits] == u')');
        // This is a view into line, so it must be taken after the replacement above and not be
        // used once a backslash has been inserted below.
        const QStringView rest = QStringView(line).mid(spaces);
        // A list marker stands alone or has a space after it. "- item" is escaped, while "-5" and
        // "**bold**" pass through, so emphasis at the start of a line still works.
        const bool marker = QStringLiteral("-+*").contains(first) && (rest.size() == 1 || rest[1] == u' ');
        // At least three characters, all the same sign or spaces, such as "---" or "* * *", would
        // otherwise turn into a rule.
        const bool rule = rest.size() >= 3 && QStringLiteral("-*_=").contains(first) &&
                          std::all_of(rest.begin(), rest.end(), [first](QChar c) { return c == first || c == u' '; });
        const bool fence = rest.startsWith(u"```") || rest.startsWith(u"~~~");
        if (first == u'#' || first == u'>' || marker || rule || fence) {
            line.insert(spaces, u'\\');
        } else if (numbered) {
            line.insert(digits, u'\\');
        }
    }
    return line;
}

// Inline Markdown without HTML, line by line, so the notes keep their line breaks and blank lines; a
// link opens only on a click, and only when it is https.
void showNotes(QTextBrowser& browser, const QString& notes) {
    QTextDocument& document = *browser.document();
    document.clear();
    QTextCursor cursor(&document);
    QTextBlockFormat spacing;
    // Adds six pixels between lines. The format belongs to the block, so it has to be set on each
    // one.
    spacing.setLineHeight(6, QTextBlockFormat::LineDistanceHeight);
    const QStringList lines = notes.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A cleared document already has one empty block, which takes the first line; later lines
        // each need their own.
        if (i > 0) cursor.insertBlock();
        cursor.setBlockFormat(spacing);
        // Splitting at the line feed leaves the carriage return of a Windows line ending behind.
        const QString line = lines[i].endsWith(u'\r') ? lines[i].chopped(1) : lines[i];
        // The block has been inserted by now, so a blank line remains visible as an empty one.
        if (line.trimmed().isEmpty()) continue;
        // Each line is parsed in a document of its own, so Markdown cannot join neighbouring lines
        // into one paragraph. It gets the target's default font so that the text is laid out with
        // the same base.
        QTextDocument styled;
        styled.setDefaultFont(document.defaultFont());
        styled.setMarkdown(inlineOnly(line), QTextDocument::MarkdownFeatures(QTextDocument::MarkdownNoHTML |
                                                                             QTextDocument::MarkdownDialectCommonMark));
        // Some lines are valid Markdown that renders as nothing, for example a link reference
        // definition on its own.
        if (styled.isEmpty()) {
            cursor.insertText(line);  // not Markdown after all: the text as it stands
        } else {
            cursor.insertFragment(QTextDocumentFragment(&styled));
        }
        // An inserted fragment can bring its own block format, so the spacing is applied again.
        cursor.setBlockFormat(spacing);
    }
}

}  // namespace

// Putting the update off means something different once it is ready: there the answer is skip, in
// any other phase dismiss. Both the "remind_later" and the "cancel" button of rebuildButtons ask
// here.
UpdateAnswer laterAnswer(UpdatePhase phase) {
    return phase == UpdatePhase::ready ? UpdateAnswer::skip : UpdateAnswer::dismiss;
}

// A null result means the phase has no status line, and refresh then hides the whole status part.
// The switch has no default, so compilers that check enum switches can point out a new phase; the
// last return covers values outside the enum.
const char* statusKey(UpdatePhase phase) {
    switch (phase) {
    case UpdatePhase::checking: return "checking_updates";
    case UpdatePhase::downloading: return "downloading_update";
    case UpdatePhase::extracting: return "preparing_update";
    case UpdatePhase::ready: return "update_ready";
    case UpdatePhase::installing: return "installing_update";
    case UpdatePhase::idle:
    case UpdatePhase::available:
    case UpdatePhase::message: return nullptr;
    }
    return nullptr;
}

// Builds every part once. Afterwards refresh only changes texts and visibility, and the button row
// alone is made anew. The model is held by reference and must outlive the view; the preferences
// are held weakly and may go first.
UpdateView::UpdateView(UpdateWindowModel& model, std::weak_ptr<const app::AppPreferences> preferences, QWidget* parent)
    : QWidget(parent), model_(model), preferences_(std::move(preferences)) {
    setFixedSize(680, 490);
    setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(28, 28, 28, 28);
    rows->setSpacing(22);

    // Header.
    auto* header = new QHBoxLayout();
    header->setSpacing(20);
    header->addWidget(new AppIcon(this), 0, Qt::AlignTop);
    QVBoxLayout* titles = nullptr;
    auto* titleColumn = column(this, 10, titles);
    titles->setContentsMargins(0, 8, 0, 0);
    title_ = new TextLabel(QString(), kitFont(21, QFont::DemiBold), Theme::primary, titleColumn);
    versionLine_ = new TextLabel(QString(), kitFont(13), Theme::secondary, titleColumn);
    versionLine_->setMaximumLines(0);
    titles->addWidget(title_);
    titles->addWidget(versionLine_);
    header->addWidget(titleColumn, 1, Qt::AlignTop);
    rows->addLayout(header);

    // Middle: a message, or the notes.
    QVBoxLayout* messageRows = nullptr;
    messagePart_ = column(this, 12, messageRows);
    message_ = new TextLabel(QString(), kitFont(14), Theme::primary, messagePart_);
    message_->setMaximumLines(0);
    detail_ = new TextLabel(QString(), kitFont(12), Theme::secondary, messagePart_);
    detail_->setMaximumLines(0);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageRows->addWidget(message_);
    messageRows->addWidget(detail_);
    messageRows->addStretch(1);
    rows->addWidget(messagePart_, 1);

    notesFrame_ = new NotesFrame(this);
    auto* notesLayout = new QVBoxLayout(notesFrame_);
    // One pixel is left free so that the browser does not lie over the frame's outermost edge.
    notesLayout->setContentsMargins(1, 1, 1, 1);
    notes_ = new QTextBrowser(notesFrame_);
    notes_->setFrameShape(QFrame::NoFrame);
    // The browser must not follow links by itself: it would try to load the target in place of the
    // notes. It still reports the click, and the handler below decides.
    notes_->setOpenLinks(false);
    notes_->setOpenExternalLinks(false);
    // Viewport, widget and style sheet all have to stay unfilled for the panel painted by
    // NotesFrame to show through.
    notes_->viewport()->setAutoFillBackground(false);
    notes_->setAutoFillBackground(false);
    notes_->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    notes_->document()->setDocumentMargin(18);
    notes_->setFont(kitFont(14));
    // Must be set before any notes are shown, since showNotes copies this font into the document
    // it makes for each line.
    notes_->document()->setDefaultFont(kitFont(14));
    notes_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    notes_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(notes_, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        // QUrl gives the scheme in lower case, so the comparison also matches a link written with
        // "HTTPS". Links with other schemes do nothing.
        if (url.scheme() == u"https") QDesktopServices::openUrl(url);
    });
    notesLayout->addWidget(notes_);
    rows->addWidget(notesFrame_, 1);

    manualInstall_ = new TextLabel(QString(), kitFont(12), Theme::secondary, this);
    manualInstall_->setMaximumLines(0);
    manualInstall_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows->addWidget(manualInstall_);

    // Takes up the free height when neither the message nor the notes are shown, which keeps the
    // status and the buttons at the bottom. refresh shows exactly one of the three.
    spacer_ = new QWidget(this);
    rows->addWidget(spacer_, 1);

    // Status.
    QVBoxLayout* statusRows = nullptr;
    statusPart_ = column(this, 10, statusRows);
    auto* statusLine = new QHBoxLayout();
    status_ = new TextLabel(QString(), kitFont(12), Theme::secondary, statusPart_);
    // DejaVu's digits are all one width, so the percentage does not shift as it counts.
    percent_ = new TextLabel(QString(), kitFont(12), Theme::primary, statusPart_);
    statusLine->addWidget(status_);
    statusLine->addStretch(1);
    statusLine->addWidget(percent_);
    statusRows->addLayout(statusLine);
    progress_ = new ProgressLine(statusPart_);
    statusRows->addWidget(progress_);
    rows->addWidget(statusPart_);

    // Buttons.
    // A row of its own even when empty, so the status part keeps its distance from the bottom edge.
    auto* buttonHolder = new QWidget(this);
    buttonRow_ = new QHBoxLayout(buttonHolder);
    buttonRow_->setContentsMargins(0, 0, 0, 0);
    buttonRow_->setSpacing(12);
    rows->addWidget(buttonHolder);

    // Later changes arrive through the signal; the direct call fills in the state the model
    // already has.
    connect(&model_, &UpdateWindowModel::changed, this, &UpdateView::refresh);
    refresh();
}

// Looks the key up in the preferences, or returns the key itself once they are gone, so a label is
// not left blank.
QString UpdateView::text(const char* key) const {
    const auto preferences = preferences_.lock();
    return QString::fromStdString(preferences ? preferences->text(key) : std::string(key));
}

// Reads the whole state from the model on every change, progress included. It can therefore run
// very often, which is why setNotes and rebuildButtons return early when their input is the same
// as before.
void UpdateView::refresh() {
    const UpdatePhase phase = model_.phase();
    const QString newVersion = QString::fromStdString(model_.newVersion());
    const QString current = QString::fromStdString(model_.currentVersion());
    if (newVersion.isEmpty()) {
        title_->setText(text("check_updates"));
        versionLine_->setText(text("current_version") + u' ' + current);
    } else {
        title_->setText(text("update_title"));
        // Both values are passed in one call, so a percent sign with a digit inside the first
        // version is not taken for the second placeholder.
        versionLine_->setText(text("update_version_detail").arg(newVersion, current));
    }

    const bool showMessage = phase == UpdatePhase::message;
    const bool showNotes = !showMessage && !newVersion.isEmpty();
    messagePart_->setVisible(showMessage);
    if (showMessage) {
        message_->setText(text(model_.messageKey().c_str()));
        const QString detail = QString::fromStdString(model_.errorDetail());
        detail_->setText(detail);
        detail_->setVisible(!detail.isEmpty());
    }
    notesFrame_->setVisible(showNotes);
    if (showNotes) {
        QString notes = QString::fromStdString(model_.releaseNotes());
        if (notes.isEmpty()) notes = text("no_release_notes");
        setNotes(notes);
        notes_->setAccessibleName(text("release_notes_title"));
    }
    const QString where = QString::fromStdString(model_.informationURL());
    manualInstall_->setVisible(phase == UpdatePhase::available && !where.isEmpty());
    // isVisible would be false here while the window itself is not yet shown, as in the
    // constructor's call. isVisibleTo asks only whether the label is hidden within this view.
    if (manualInstall_->isVisibleTo(this)) manualInstall_->setText(text("update_manual_install").arg(where));
    spacer_->setVisible(!showMessage && !showNotes);

    const char* key = statusKey(phase);
    statusPart_->setVisible(key != nullptr);
    if (key) {
        status_->setText(text(key));
        progress_->setAccessibleName(text(key));
        const auto progress = model_.progress();
        // Without an amount there is no percentage to show; the empty value is still passed to the
        // bar below, which then slides.
        percent_->setVisible(progress.has_value());
        if (progress) {
            // Rounded to a whole number and written in the locale's own digits and percent sign:
            // 0.426 reads as 43.
            percent_->setText(QLocale().toString(std::round(*progress * 100.0), 'f', 0) + QLocale().percent());
        }
        progress_->setValue(progress);
    }
    rebuildButtons();
    update();
}

// Showing notes clears the document, which loses the scroll position and any selection, so the
// same text is not set twice.
void UpdateView::setNotes(const QString& notes) {
    if (notes == shownNotes_) return;
    shownNotes_ = notes;
    showNotes(*notes_, notes);
}

// Appends a button to the end of the row, so the order of calls is the order on screen. The label
// is translated now and not updated later; a change of language needs a new row.
PillButton* UpdateView::addButton(const char* key, bool prominent, std::function<void()> action) {
    ButtonLabel label{.text = text(key), .icon = "", .font = kitFont(13, QFont::Medium), .symbolPixelSize = 0,
                      .horizontalPadding = 16, .minimumHeight = 32};
    auto* button = new PillButton(std::move(label), prominent, this);
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // The model may rebuild the row while answering; the action runs after this click is done.
        QTimer::singleShot(0, action);
    });
    buttonRow_->addWidget(button);
    return button;
}

void UpdateView::rebuildButtons() {
    // Progress reports arrive many times a second; the row is made again only when its buttons change,
    // so a hovered button keeps its look.
    const auto preferences = preferences_.lock();
    // The string joins everything the row depends on: phase, the two optional actions and the
    // language, as labels are fixed when a button is made. Anything new that affects the buttons
    // has to be added here, or the old row stays.
    const QString shape = QStringLiteral("%1 %2 %3 %4")
                              .arg(static_cast<int>(model_.phase()))
                              .arg(model_.hasCancellation())
                              .arg(model_.hasRetryTermination())
                              .arg(QString::fromStdString(preferences ? preferences->languageCode() : std::string()));
    if (shape == buttonShape_) return;
    buttonShape_ = shape;
    // An item taken out belongs to this code and is deleted at once. Its button is deleted later,
    // because this may run while that button is still handling an event. The stretch has no
    // widget.
    while (auto* item = buttonRow_->takeAt(0)) {
        if (auto* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // Cleared before the switch, so a phase that sets neither leaves the keys without a target
    // instead of pointing at a removed button.
    defaultButton_ = nullptr;
    cancelButton_ = nullptr;
    // The stretch comes first and pushes the buttons to the right.
    buttonRow_->addStretch(1);
    UpdateWindowModel* model = &model_;
    switch (model_.phase()) {
    case UpdatePhase::available:
        // The phase is read when the action runs, not when the button is made, so the answer fits
        // the state at that moment. The lambda holds the model and not the view.
        cancelButton_ = addButton("remind_later", false, [model] { model->respond(laterAnswer(model->phase())); });
        defaultButton_ = addButton("install_update", true, [model] { model->respond(UpdateAnswer::install); });
        break;
    case UpdatePhase::ready:
        cancelButton_ = addButton("cancel", false, [model] { model->respond(laterAnswer(model->phase())); });
        defaultButton_ = addButton("install_restart", true, [model] { model->respond(UpdateAnswer::install); });
        break;
    case UpdatePhase::installing:
        // Not stored as the default button, so Enter does not trigger another attempt.
        if (model_.hasRetryTermination()) addButton("install_restart", false, [model] { model->retryTermination(); });
        break;
    case UpdatePhase::message:
        // Enter acknowledges the message. There is no cancel button in this phase, so Escape goes
        // on to the base class.
        defaultButton_ = addButton("done", false, [model] { model->acknowledge(); });
        break;
    case UpdatePhase::idle:
    case UpdatePhase::checking:
    case UpdatePhase::downloading:
    case UpdatePhase::extracting:
        // These phases offer at most a way to cancel, and only while the model has one; Enter has
        // no target here.
        if (model_.hasCancellation()) cancelButton_ = addButton("cancel", false, [model] { model->cancel(); });
        break;
    }
}

// The keys click the real buttons, so they take the same delayed path as the mouse. A key without
// a matching button goes to QWidget, which lets the parent have it.
void UpdateView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && defaultButton_) {
        defaultButton_->click();
        return;
    }
    if (event->key() == Qt::Key_Escape && cancelButton_) {
        cancelButton_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UpdateView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The view paints its own background from the theme, since automatic filling was turned off in
    // the constructor.
    painter.fillRect(rect(), Theme::of(*this).color(Theme::background));
}

}  // namespace mirelo::ui
