// Symbol buttons: the square icon button on a card tile, and the small info button with its popover.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

#include "mirelo/ui/kit/ButtonStyles.h"

namespace mirelo::ui {

// A 32 × 32 symbol on a card tile with a faint outline; the tooltip doubles as the accessible name.
class IconButton : public HoverButton {
public:
    IconButton(std::string icon, const QString& help, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintOverlay(QPainter& painter, const Theme& theme, const QRectF& box) const override;
};

struct InfoPopoverItem {
    std::optional<QString> title;
    QString detail;

    // Paragraphs are told apart by title, U+0000 and detail; equal ones are the same paragraph.
    QString identity() const;
};

class InfoPopover;

// The "info.circle" button; a click opens (or closes) a popover below it with a heading and paragraphs.
class InfoPopoverButton : public HoverButton {
public:
    InfoPopoverButton(const QString& title, std::string icon, std::vector<InfoPopoverItem> items,
                      QWidget* parent = nullptr);
    ~InfoPopoverButton() override;

    QSize sizeHint() const override { return {24, 24}; }
    bool showing() const;
    void setShowing(bool showing);
    // The popover while it is open, for previews and tests.
    QWidget* popover() const;

private:
    QString title_;
    std::string icon_;
    std::vector<InfoPopoverItem> items_;
    QPointer<InfoPopover> popover_;
};

// The popover's width: one paragraph fits 310, two or more get 360.
int infoPopoverWidth(std::size_t itemCount);

}  // namespace mirelo::ui
