// Small painted pieces the watch list and editor share: a symbol in the accent colour and a divider line.
#pragma once

#include <string>

#include <QWidget>

namespace mirelo::ui::watch {

// A symbol of `size` in the accent colour, centred in whatever box it is given.
class SymbolView : public QWidget {
public:
    SymbolView(std::string icon, int size, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string icon_;
    int size_;
};

// A 1-high line in the border colour across its parent.
class DividerLine : public QWidget {
public:
    explicit DividerLine(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace mirelo::ui::watch
