// The job list: its title block, the table of rows on a faint card, and the footer with the progress bar.
#include "mirelo/ui/main/JobListView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Containers.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/LanguageChange.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/kit/Theme.h"
#include "mirelo/ui/kit/ScreenPlacement.h"

namespace mirelo::ui {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// The thin line between two rows.
class RowDivider : public QWidget {
public:
    explicit RowDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::of(*this).color(Theme::border, 0.5));
    }
};

// The table's outline, laid over the scroll area so the rows never cover it.
class TableOutline : public QWidget {
public:
    explicit TableOutline(QWidget* table) : QWidget(table) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        table->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            setGeometry(static_cast<QWidget*>(watched)->rect());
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

JobListView::JobListView(const app::AppPreferences& preferences, Actions actions, QWidget* parent)
    : QWidget(parent), preferences_(preferences), actions_(std::move(actions)) {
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
        return box.clickedButton() == clear;
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(22);

    auto* titleBlock = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(10);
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
        if (confirmClear && confirmClear() && actions_.clearJobs) actions_.clearJobs();
    });

    auto* table = new QVBoxLayout;
    table->setSpacing(8);
    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(16, 0, 16, 0);
    columns->setSpacing(0);
    auto column = [&](const char* key, int width) {
        auto* label = new TextLabel({}, kitFont(12), Theme::secondary, this);
        followText(*label, preferences_, key);
        if (width > 0) label->setFixedWidth(width);
        columns->addWidget(label, width > 0 ? 0 : 1);
    };
    column("image", 0);
    column("original_bytes", 96);
    column("processed_bytes", 120);
    column("status", 140);
    column("actions", 72);
    table->addLayout(columns);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The bar and the rows stay inside the outline and its rounded corners.
    scroll->setContentsMargins(1, 6, 4, 6);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    table_ = new QWidget(scroll);
    table_->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(table_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    rowsLayout_->addStretch(1);
    scroll->setWidget(table_);
    scroll_ = scroll;
    new TableOutline(scroll);
    table->addWidget(scroll, 1);
    outer->addLayout(table, 1);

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
}

void JobListView::show(const std::vector<app::ImageJob>& jobs, const QueueFacts& facts, bool importing) {
    const auto texts = jobListTexts(jobs, facts, preferences_);
    title_->setText(qt(preferences_.text(texts.titleKey)));
    const auto rowTexts = RowTexts::from(preferences_);
    summary_->setText(qt(jobListSummary(jobs, rowTexts)));
    add_->setEnabled(!importing);
    state_->setText(qt(preferences_.text(texts.footerKey)));
    completed_->setText(qt(texts.completed));
    saved_->setText(qt(texts.saved));
    saved_->setColor(texts.savedIsSuccess ? Theme::success : Theme::secondary);
    // The bar counts in thousandths so a fraction of ended jobs draws smoothly.
    progress_->setRange(0, 1000);
    progress_->setValue(static_cast<int>(1000 * texts.progressValue / texts.progressTotal));

    for (auto* row : rows_) delete row;
    for (auto* divider : dividers_) delete divider;
    rows_.clear();
    dividers_.clear();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const Uuid id = jobs[i].id;
        auto* row = new JobRow(
            jobRowContent(jobs[i], rowTexts), thumbnailImage(jobs[i]),
            [this, id](RowAction action, const std::optional<std::filesystem::path>& url) {
                if (actions_.job) actions_.job(id, action, url);
            },
            table_);
        rowsLayout_->insertWidget(rowsLayout_->count() - 1, row);
        rows_.push_back(row);
        if (i + 1 < jobs.size()) {
            auto* divider = new RowDivider(table_);
            rowsLayout_->insertWidget(rowsLayout_->count() - 1, divider);
            dividers_.push_back(divider);
        }
    }
}

void JobListView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(*this);
    const QRectF box = scroll_->geometry();
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(Theme::card, 0.2));
    painter.drawRoundedRect(box, 14, 14);
}

}  // namespace mirelo::ui
