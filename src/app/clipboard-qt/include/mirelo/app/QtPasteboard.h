// The desktop clipboard (QClipboard, MIME types) behind the watcher's Pasteboard interface.
#pragma once

#include <QMetaObject>

#include "mirelo/app/Pasteboard.h"

class QClipboard;
class QMimeData;

namespace mirelo::app {

// Counts changes from QClipboard's change signal; the program's own clear and write count once each.
// Copied files arrive as one "text/uri-list" item per file URI.
class QtPasteboard : public Pasteboard {
public:
    explicit QtPasteboard(QClipboard* clipboard);
    ~QtPasteboard() override;
    QtPasteboard(const QtPasteboard&) = delete;
    QtPasteboard& operator=(const QtPasteboard&) = delete;

    std::int64_t changeCount() const override { return change_; }
    std::optional<std::vector<std::string>> types() const override;
    std::optional<std::vector<std::vector<std::string>>> items() const override;
    std::optional<Bytes> data(std::size_t item, const std::string& type) const override;
    std::int64_t clearContents() override;
    bool write(const std::vector<PasteboardItemData>& items) override;
    // On X11 the clipboard goes with its owner: a clipboard manager takes it over as the application's
    // display connection closes, and where none runs a small keeper process of ours holds it.
    void keepAfterExit() override;

private:
    void clipboardChanged();

    QClipboard* clipboard_;
    QMetaObject::Connection connection_;
    std::int64_t change_ = 0;
    bool writing_ = false;
    // What this program put on the clipboard; change signals while it is still there are our own.
    const QMimeData* written_ = nullptr;
};

}  // namespace mirelo::app
