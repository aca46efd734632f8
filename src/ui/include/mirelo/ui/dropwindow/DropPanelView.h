// The drop panel's painted content: title and close button, drop zone, status and jobs, and the preset control.
#pragma once

#include <array>
#include <filesystem>
#include <functional>

#include <QPointer>
#include <QWidget>

#include "mirelo/ui/dropwindow/DropPanelContent.h"
#include "mirelo/ui/kit/PopupMenuControl.h"

class QTimer;

namespace mirelo::ui {

class HoverButton;
class SpokenProgress;
class SpokenText;

struct DropPanelActions {
    std::function<void()> close;
    std::function<void(const std::filesystem::path&)> reveal;
    std::function<PopupMenuGroups()> presetGroups;
    std::function<void(bool)> presetMenuChanged;
    std::function<void()> cancelScan;
};

class DropPanelView : public QWidget {
public:
    static constexpr int panelWidth = 340;
    static constexpr int panelHeight = 380;

    explicit DropPanelView(DropPanelActions actions, QWidget* parent = nullptr);

    void setContent(DropPanelContent content);
    const DropPanelContent& content() const { return content_; }
    // Square corners when no compositor can show the rounded ones.
    void setRounded(bool rounded);
    QSize sizeHint() const override { return {panelWidth, panelHeight}; }

    // Where job row `index` shows its file name; its tooltip is the full path.
    QRect nameBox(std::size_t index) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeChildren();

    DropPanelActions actions_;
    DropPanelContent content_;
    bool rounded_ = true;
    int spinnerAngle_ = 0;
    QTimer* spinnerTimer_ = nullptr;
    HoverButton* closeButton_ = nullptr;
    HoverButton* cancelScanButton_ = nullptr;
    std::array<HoverButton*, 2> revealButtons_{};
    QWidget* presetLabel_ = nullptr;
    PopupMenuControl* presetControl_ = nullptr;
    // The painted texts and the progress, for screen readers, in reading order.
    SpokenText* spokenTitle_ = nullptr;
    std::array<SpokenText*, 3> spokenZone_{};  // title, note, status
    SpokenProgress* spokenProgress_ = nullptr;
    std::array<SpokenText*, 4> spokenRows_{};  // name and detail of each shown job
    SpokenText* spokenMessage_ = nullptr;
};

}  // namespace mirelo::ui
