// The job list: its title block, the queue as painted rows on a faint card, and the footer with the
// progress bar. Rows are an item view's, so one off screen costs no widget and a change repaints one row.
#include "mirelo/ui/main/JobListView.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/app/ModelState.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Containers.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/LanguageChange.h"
#include "mirelo/ui/kit/OverlayScrollBar.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/kit/Theme.h"
#include "mirelo/ui/kit/ScreenPlacement.h"
#include "mirelo/ui/main/JobListModel.h"
#include "mirelo/ui/main/JobRowPainter.h"
#include "mirelo/ui/main/JobThumbnails.h"

namespace mirelo::ui {
namespace {

// Builds the list's screen and handles what the user does in it. Row contents are not stored in
// widgets: painting, hit testing, tooltips and keys ask the model for them anew, and hit testing
// and tooltips share one geometry function, so they agree on where a button lies. The table keeps
// only heights, hover and press, and brings them up to date from the model's signals. A pressed
// button goes out as a row and an action, which the view turns into a job's id for its owner. The
// titles and totals are filled by showSummary.
QString qt(const std::string& text) { return QString::fromStdString(text); }

// The row under the pointer and the button slot in it.
struct RowButton {
    // -1 stands for none. A valid row with slot -1 means the pointer is on the row but off its
    // buttons.
    int row = -1;
    int slot = -1;
    bool operator==(const RowButton&) const = default;
};

// The list of painted rows. It keeps each row's height, learnt when the row arrives or changes, so a layout
// never decides a row's content again; it hands the rows' buttons and keys to the list's actions.
class JobTable : public QListView {
public:
    using Act = std::function<void(int row, RowAction action)>;

    JobTable(JobListModel& model, JobThumbnails& thumbnails, Act act, QWidget* parent);

    // The view may ask about a row before its height is learnt, so an unknown row gets a usable
    // default instead of reading past the end.
    int heightOf(int row) const {
        return row >= 0 && row < static_cast<int>(heights_.size()) ? heights_[static_cast<std::size_t>(row)] : 79;
    }
    // Gives the hovered and the pressed slot if they are in this row, and -1 otherwise.
    RowButtonState buttonsOf(int row) const {
        return {hovered_.row == row ? hovered_.slot : -1, pressed_.row == row ? pressed_.slot : -1};
    }
    int spinnerStep() const { return step_; }
    JobThumbnails& thumbnails() const { return thumbnails_; }
    JobListModel& jobs() const { return model_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    RowButton buttonAt(const QPoint& point) const;
    void setHovered(RowButton button);
    void repaintRow(int row);
    int rowHeight(int row) const;
    void learnHeights(int first, int last);
    void spin();

    JobListModel& model_;
    JobThumbnails& thumbnails_;
    Act act_;
    QStyledItemDelegate* delegate_;
    // One height per model row, in row order. The handlers for inserts, removals and resets must
    // keep it aligned, or rows would be laid out with their neighbours' heights.
    std::vector<int> heights_;
    // 0 until first measured; mutable so that the const rowHeight can fill it in.
    mutable int plainHeight_ = 0;
    // Plain row numbers do not follow a job that moves, so hovered_ and pressed_ are cleared when
    // rows are removed or the model is reset.
    RowButton hovered_;
    RowButton pressed_;
    QTimer spinner_;
    int step_ = 0;
};

// Paints each row from its content, as the table sees it now.
class JobRowDelegate : public QStyledItemDelegate {
public:
    // The table is the delegate's parent and deletes it, since a view does not take ownership of
    // its delegate.
    explicit JobRowDelegate(JobTable& table) : QStyledItemDelegate(&table), table_(table) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.row();
        // Decided at paint time, so a changed job needs only a repaint to look right.
        const JobRowContent content = table_.jobs().content(row);
        JobRowLook look;
        look.picture = table_.thumbnails().picture(table_.jobs().job(row));
        look.buttons = table_.buttonsOf(row);
        look.spinnerStep = table_.spinnerStep();
        // The last row gets no divider below it.
        look.divider = row + 1 < table_.jobs().rowCount();
        look.focused = table_.hasFocus() && table_.currentIndex() == index;
        paintJobRow(*painter, Theme::of(*table_.viewport()), option.rect, content, look);
    }

    // Every row spans the list; only its height is its own.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // The height comes from the table's cache, because the view asks for it across the whole
        // list at layout.
        return {table_.viewport()->width(), table_.heightOf(index.row())};
    }

private:
    JobTable& table_;
};

JobTable::JobTable(JobListModel& model, JobThumbnails& thumbnails, Act act, QWidget* parent)
    : QListView(parent), model_(model), thumbnails_(thumbnails), act_(std::move(act)) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scrolling by pixel keeps rows of different heights from jumping past one at a time.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One pass over the rows' learnt heights: cheap enough for thousands, and never a list half laid out.
    setLayoutMode(QListView::SinglePass);
    // A new width lays the rows out again, so they always span the list.
    setResizeMode(QListView::Adjust);
    // Without tracking, move events come only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Neither the viewport nor the list fills its background, so the faint card behind shows
    // through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    delegate_ = new JobRowDelegate(*this);
    setItemDelegate(delegate_);
    setModel(&model_);

    // The queue may already hold jobs, and no insert signal will come for those.
    learnHeights(0, model_.rowCount() - 1);
    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        // Room is made at the same place first, so later rows keep their heights: two rows
        // inserted at 1 turn [a, b] into [a, 0, 0, b], and the zeros are then measured.
        heights_.insert(heights_.begin() + first, static_cast<std::size_t>(last - first + 1), 0);
        learnHeights(first, last);
        spin();
    });
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        // The signal's last row is included in the removal, while erase stops before its end,
        // hence the + 1.
        heights_.erase(heights_.begin() + first, heights_.begin() + last + 1);
        hovered_ = pressed_ = {};
    });
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
        heights_.assign(static_cast<std::size_t>(model_.rowCount()), 0);
        learnHeights(0, model_.rowCount() - 1);
        hovered_ = pressed_ = {};
        spin();
    });
    connect(&model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& top, const QModelIndex& bottom) {
        for (int row = top.row(); row <= bottom.row(); ++row) {
            // Kept from before the row is measured again, so the two heights can be compared.
            const int before = heightOf(row);
            learnHeights(row, row);
            // Only a row that grew or shrank moves the rows below it.
            if (heightOf(row) != before) emit delegate_->sizeHintChanged(model_.index(row));
        }
        // A job that starts or ends arrives as a data change, so the spinner is reconsidered here.
        spin();
    });
    // A picture can be ready long after it was asked for. The job is found by id, as its row may
    // have shifted or gone by then.
    connect(&thumbnails_, &JobThumbnails::ready, this, [this](const Uuid& id) {
        if (const auto row = model_.rowOf(id)) repaintRow(static_cast<int>(*row));
    });
    // Twelve steps of 80 ms make one turn in just under a second.
    spinner_.setInterval(80);
    connect(&spinner_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 12;
        // Only the turning markers on screen are drawn again.
        const int first = indexAt(QPoint(0, 0)).row();
        // No row at the top of the viewport means the list is empty, so there is nothing to turn.
        if (first < 0) return;
        for (int row = first; row < model_.rowCount(); ++row) {
            const QRect box = visualRect(model_.index(row));
            // Rows below the viewport end the loop, so a tick costs no more for a long queue than
            // for a short one.
            if (box.top() > viewport()->height()) break;
            if (model_.job(row).status == app::ImageJob::Status::processing) viewport()->update(box);
        }
    });

    // Laid over the rows' right padding and inside the card's rounded edge, so the rows keep their width.
    new OverlayScrollBar(*this);
}

// Most rows have the plain shape (two name lines, no note and no error under the status), whose height is
// known once; only the others are measured from their content.
int JobTable::rowHeight(int row) const {
    const app::ImageJob& job = model_.job(row);
    using Status = app::ImageJob::Status;
    const bool error = job.error && (job.status == Status::failed || job.status == Status::partial);
    const bool kept = !job.results.empty() && job.results.front().output &&
                      job.results.front().output->keptOriginalSize;
    // These are the cases that can add a line to the row, so their height depends on the content
    // and is measured each time.
    if (job.clipboardFormat || error || kept) return jobRowHeight(model_.content(row));
    // The taller of the shapes with and without a saving is used for both, so a job that gains its
    // saving does not move the rows below.
    if (plainHeight_ == 0) {
        JobRowContent plain;
        plain.saving = JobRowContent::Saving{};
        plainHeight_ = std::max(jobRowHeight(plain), jobRowHeight(JobRowContent{}));
    }
    return plainHeight_;
}

// Measures first to last, both included, within the heights already held; an empty model gives
// last as -1 and the loop does not run. The second part then fills in missing rows. At
// construction with three jobs, heights_ is empty, so the loop does nothing and the growth to
// three measures them all.
void JobTable::learnHeights(int first, int last) {
    for (int row = std::max(first, 0); row <= last && row < static_cast<int>(heights_.size()); ++row)
        heights_[static_cast<std::size_t>(row)] = rowHeight(row);
    if (heights_.size() < static_cast<std::size_t>(model_.rowCount())) {
        const std::size_t from = heights_.size();
        heights_.resize(static_cast<std::size_t>(model_.rowCount()));
        for (std::size_t row = from; row < heights_.size(); ++row) heights_[row] = rowHeight(static_cast<int>(row));
    }
}

// Can be called after any change: it starts the timer only if it is idle, and stops it when no job
// is processing, so a quiet list causes no wake-ups.
void JobTable::spin() {
    const bool running = model_.runningCount() > 0;
    if (running && !spinner_.isActive()) spinner_.start();
    if (!running) spinner_.stop();
}

// Tests a point in viewport coordinates against the row's own geometry. Off the rows it gives -1
// for both parts.
RowButton JobTable::buttonAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) return {};
    const JobRowGeometry geometry = jobRowGeometry(visualRect(index), model_.content(index.row()));
    // Slot 0 is the optional first button and slot 1 the second. A button the row does not have is
    // an empty rectangle and cannot be hit.
    for (int slot = 0; slot < 2; ++slot)
        if (!geometry.buttons[static_cast<std::size_t>(slot)].isEmpty() &&
            geometry.buttons[static_cast<std::size_t>(slot)].contains(point))
            return {index.row(), slot};
    return {index.row(), -1};
}

// Rows out of range are ignored, so callers may pass -1 for no row.
void JobTable::repaintRow(int row) {
    if (row >= 0 && row < model_.rowCount()) viewport()->update(visualRect(model_.index(row)));
}

// Both rows are repainted, the old one to lose its highlight and the new one to gain it. Moves
// within the same button stop at the first line and cost no repaint.
void JobTable::setHovered(RowButton button) {
    if (button == hovered_) return;
    const int before = hovered_.row;
    hovered_ = button;
    repaintRow(before);
    repaintRow(button.row);
}

void JobTable::mouseMoveEvent(QMouseEvent* event) {
    setHovered(buttonAt(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

void JobTable::leaveEvent(QEvent* event) {
    // No move event follows once the pointer has left, so the highlight would otherwise stay on.
    setHovered({});
    QListView::leaveEvent(event);
}

void JobTable::mousePressEvent(QMouseEvent* event) {
    const RowButton hit = buttonAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && hit.slot >= 0) {
        pressed_ = hit;
        // Makes the row current, so that the keys act on the row whose button was last pressed.
        setCurrentIndex(model_.index(hit.row));
        repaintRow(hit.row);
        // The base class does not see a press on a button, and mouseReleaseEvent keeps the
        // matching release from it too.
        return;
    }
    QListView::mousePressEvent(event);
}

void JobTable::mouseReleaseEvent(QMouseEvent* event) {
    if (pressed_.row >= 0) {
        const RowButton was = pressed_;
        // Cleared before the action runs, because the action may change the list or open a dialog
        // and must not find a press still held.
        pressed_ = {};
        repaintRow(was.row);
        // A press acts only when it is let go over the same button, as a button does.
        if (buttonAt(event->position().toPoint()) == was) {
            // Read at the release, so the action is the one the button offers now, even if the job
            // has moved on since the press.
            const JobRowContent content = model_.content(was.row);
            const RowAction action = was.slot == 0 && content.firstButton ? content.firstButton->action
                                                                          : content.secondButton.action;
            // Comes last, on a copied row number, since the action may remove that very row.
            act_(was.row, action);
        }
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void JobTable::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        const JobRowContent content = model_.content(current.row());
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Return works only when the first button reveals a result; on other rows the key
                // is used up without effect.
                if (content.firstButton && content.firstButton->action == RowAction::reveal)
                    act_(current.row(), RowAction::reveal);
                return;
            // Delete does whatever the second button does for the job's present state, so key and
            // button cannot drift apart.
            case Qt::Key_Delete: act_(current.row(), content.secondButton.action); return;
            default: break;
        }
    }
    QListView::keyPressEvent(event);
}

// Tooltips are worked out here because the parts of a row are painted and have no widgets of their
// own. The position is in viewport coordinates, the same as visualRect gives.
bool JobTable::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (!index.isValid()) {
            QToolTip::hideText();
            return true;
        }
        const JobRowContent content = model_.content(index.row());
        const JobRowGeometry geometry = jobRowGeometry(visualRect(index), content);
        QString tip;
        const RowButton hit = buttonAt(help->pos());
        // The buttons are asked first, then the name, then the error text; the first that holds
        // the pointer supplies the tip.
        if (hit.slot == 0 && content.firstButton)
            tip = qt(content.firstButton->help);
        else if (hit.slot == 1)
            tip = qt(content.secondButton.help);
        else if (geometry.name.contains(help->pos()))
            tip = qt(content.tooltip);
        else if (content.error && geometry.error.contains(help->pos()))
            tip = qt(*content.error);
        // Hides a tip still showing from another part of the list.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QListView::viewportEvent(event);
}

// The card behind the rows and its outline over them, drawn around the table.
class TableCard : public QWidget {
public:
    explicit TableCard(QWidget* parent) : QWidget(parent) {}

protected:
    // A parent paints before its children, so this fill ends up behind the rows.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(*this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(Theme::card, 0.2));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

// The outline, laid over the rows so they never cover it.
class TableOutline : public QWidget {
public:
    explicit TableOutline(QWidget* card) : QWidget(card) {
        // The outline covers the whole table, so clicks and hovering must pass through it to the
        // rows.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        card->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            // No layout manages the outline, so it copies the card's size at each resize. The cast
            // holds because the filter is installed on the card alone.
            setGeometry(static_cast<QWidget*>(watched)->rect());
            // Keeps the outline above the table, which is its sibling in the card.
            raise();
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintOutlinedPanel(painter, rect(), 13.5, Qt::transparent, Theme::of(*this).color(Theme::border, 0.7));
    }
};

}  // namespace

JobListView::JobListView(const app::QueueState& queue, const app::AppPreferences& preferences, Actions actions,
                         QWidget* parent)
    : QWidget(parent), queue_(queue), preferences_(preferences), actions_(std::move(actions)),
      thumbnails_(std::make_unique<JobThumbnails>()) {
    // Looks a text up when called, so the dialog is in the language current at that moment. It is
    // copied into confirmClear, which outlives this constructor.
    auto text = [this](const char* key) { return qt(preferences_.text(key)); };
    confirmClear = [this, text] {
        QMessageBox box(QMessageBox::Warning, text("clear_list"), text("clear_list_confirmation"),
                        QMessageBox::NoButton, window());
        box.setWindowModality(Qt::WindowModal);
        // Return keeps the list: the destructive choice takes a deliberate press.
        box.setDefaultButton(box.addButton(text("cancel"), QMessageBox::RejectRole));
        auto* clear = box.addButton(text("clear_list"), QMessageBox::DestructiveRole);
        keepOnScreen(box);
        box.exec();
        // Only the destructive button gives true; cancelling or closing the box leaves the list as
        // it is.
        return box.clickedButton() == clear;
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(22);

    auto* titleBlock = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(10);
    // The title and summary start empty and get their texts from showSummary.
    title_ = new TextLabel({}, kitFont(22, QFont::DemiBold), Theme::primary, this);
    summary_ = new TextLabel({}, kitFont(12), Theme::secondary, this);
    titles->addWidget(title_);
    titles->addWidget(summary_);
    titleBlock->addLayout(titles);
    titleBlock->addStretch(1);
    add_ = new PillButton({.text = {}, .icon = "plus", .font = kitFont(13)}, false, this);
    followText(*add_, preferences_, "add_images");
    auto* clear = new PillButton({.text = {}, .font = kitFont(13)}, false, this);
    followText(*clear, preferences_, "clear_list");
    titleBlock->addWidget(add_);
    titleBlock->addWidget(clear);
    outer->addLayout(titleBlock);
    connect(add_, &QAbstractButton::clicked, this, [this] {
        if (actions_.addImages) actions_.addImages();
    });
    connect(clear, &QAbstractButton::clicked, this, [this] {
        // The question comes first, and the owner is asked to clear the jobs only after a yes.
        if (confirmClear && confirmClear() && actions_.clearJobs) actions_.clearJobs();
    });

    auto* table = new QVBoxLayout;
    table->setSpacing(8);
    auto* columns = new QHBoxLayout;
    // The headings use the same padding and column widths as the rows, so they stand above the
    // figures they name.
    columns->setContentsMargins(jobColumns::sidePadding, 0, jobColumns::sidePadding, 0);
    columns->setSpacing(0);
    auto column = [&](const char* key, int width) {
        auto* label = new TextLabel({}, kitFont(12), Theme::secondary, this);
        followText(*label, preferences_, key);
        // A width of 0 marks the column that takes the space left over, here the image's.
        if (width > 0) label->setFixedWidth(width);
        columns->addWidget(label, width > 0 ? 0 : 1);
        titles_.push_back(label);
    };
    column("image", 0);
    column("original_bytes", jobColumns::source);
    column("processed_bytes", jobColumns::result);
    column("status", jobColumns::status);
    column("actions", jobColumns::actions);
    table->addLayout(columns);

    model_ = new JobListModel(queue_, RowTexts::from(preferences_), this);
    auto* card = new TableCard(this);
    auto* inside = new QVBoxLayout(card);
    // The rows span the card, so their columns line up with the titles; the outline is laid over them.
    inside->setContentsMargins(0, 0, 0, 0);
    auto* rows = new JobTable(
        *model_, *thumbnails_,
        [this](int row, RowAction action) {
            const app::ImageJob& job = model_->job(row);
            const JobRowContent content = model_->content(row);
            // The row number is exchanged for the job's id here, since rows shift as jobs come and
            // go while the id stays with its job.
            if (actions_.job) actions_.job(job.id, action, content.revealURL);
        },
        card);
    rows->setAccessibleName(text("image"));
    followLanguage(*rows, [this, rows] { rows->setAccessibleName(qt(preferences_.text("image"))); });
    inside->addWidget(rows);
    list_ = rows;
    new TableOutline(card);
    table->addWidget(card, 1);
    outer->addLayout(table, 1);

    // A job leaves the list with its picture.
    connect(&queue_, &app::QueueState::rowsAboutToBeRemoved, this, [this](int first, int count) {
        // The model was connected first and has already lowered its count, but job() reads the
        // queue itself. This relies on the queue holding the jobs until it announces rowsRemoved.
        for (int row = first; row < first + count; ++row) thumbnails_->drop(model_->job(row).id);
    });
    connect(&queue_, &app::QueueState::jobsReset, this, [this] { thumbnails_->clear(); });

    auto* footer = new QVBoxLayout;
    footer->setSpacing(12);
    auto* line = new QHBoxLayout;
    state_ = new TextLabel({}, kitFont(12), Theme::secondary, this);
    completed_ = new TextLabel({}, kitFont(12), Theme::secondary, this);
    saved_ = new TextLabel({}, kitFont(12), Theme::success, this);
    line->addWidget(state_);
    line->addStretch(1);
    line->addWidget(completed_);
    line->addWidget(saved_);
    footer->addLayout(line);
    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    QPalette tint = progress_->palette();
    tint.setColor(QPalette::Highlight, Theme::accent());
    progress_->setPalette(tint);
    footer->addWidget(progress_);
    outer->addLayout(footer);
    outer->addSpacing(10);

    // The rows' texts come from the texts table; a new language says them again.
    onLanguageChange(*this, [this] { model_->retext(); });
}

// Defined here, where JobThumbnails is a complete type, because the unique_ptr needs that to
// delete it.
JobListView::~JobListView() = default;

int JobListView::rowCount() const { return model_->rowCount(); }

// Refreshes the texts and the bar from the given facts alone, so it must be called again when
// those change. Adding images is disabled while an import runs.
void JobListView::showSummary(const QueueFacts& facts, bool importing) {
    const auto texts = jobListTexts(facts, preferences_);
    title_->setText(qt(preferences_.text(texts.titleKey)));
    summary_->setText(qt(jobListSummary(facts.total, facts.outputs, RowTexts::from(preferences_))));
    add_->setEnabled(!importing);
    state_->setText(qt(preferences_.text(texts.footerKey)));
    completed_->setText(qt(texts.completed));
    saved_->setText(qt(texts.saved));
    saved_->setColor(texts.savedIsSuccess ? Theme::success : Theme::secondary);
    // The bar counts in thousandths so a fraction of ended jobs draws smoothly.
    progress_->setRange(0, 1000);
    // Multiplied before dividing, so whole numbers keep their fraction: 3 of 8 gives 375. The
    // total must not be zero.
    progress_->setValue(static_cast<int>(1000 * texts.progressValue / texts.progressTotal));
}

}  // namespace mirelo::ui
