// A segmented picker drawn with the kit's own buttons, one segment per value, over a rounded track.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QString>
#include <QWidget>

#include "mirelo/ui/kit/ButtonStyles.h"

namespace mirelo::ui {

// The caller's selection as seen per segment position: whether a segment shows selected, and what
// choosing it writes. Two entries with the same value show selected together.
struct SegmentsBinding {
    std::function<bool(std::size_t)> isSelected;
    std::function<void(std::size_t)> choose;
};

template <class Value>
SegmentsBinding bindSegments(std::vector<Value> values, std::function<Value()> current,
                             std::function<void(Value)> write) {
    auto shared = std::make_shared<const std::vector<Value>>(std::move(values));
    return {[shared, current](std::size_t index) { return index < shared->size() && (*shared)[index] == current(); },
            [shared, write](std::size_t index) {
                if (index < shared->size()) write((*shared)[index]);
            }};
}

class Segments : public QWidget {
public:
    // `rounded` picks the rounded-rectangle form; otherwise the pill form. The caller's font applies.
    Segments(std::vector<QString> titles, SegmentsBinding binding, bool rounded, QWidget* parent = nullptr);

    // Reads the selection again after the caller changed it elsewhere.
    void refresh();
    // New titles for the segments, in order (after a language change); extra titles are ignored.
    void setTitles(const std::vector<QString>& titles);
    bool rounded() const { return rounded_; }
    std::size_t count() const { return buttons_.size(); }
    // The segment at `index`, for previews and tests.
    KitButton* segment(std::size_t index) const { return index < buttons_.size() ? buttons_[index] : nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SegmentsBinding binding_;
    bool rounded_;
    std::vector<KitButton*> buttons_;
};

}  // namespace mirelo::ui
