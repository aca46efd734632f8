// The desktop clipboard over QClipboard.
#include "mirelo/app/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

#include "ClipboardItems.h"
#include "mirelo/platform/ClipboardKeeper.h"

namespace mirelo::app {
namespace {

std::vector<std::string> formatsOf(const QMimeData* data) {
    std::vector<std::string> formats;
    for (const QString& format : data->formats()) formats.push_back(format.toStdString());
    return formats;
}

std::string uriListOf(const QMimeData* data) {
    QByteArray body = data->data(QString::fromLatin1(pasteboard_types::fileURL));
    return std::string(body.constData(), static_cast<std::size_t>(body.size()));
}

qtclipboard::ClipboardLayout layoutOf(const QMimeData* data) {
    return qtclipboard::layout(formatsOf(data), uriListOf(data));
}

}  // namespace

QtPasteboard::QtPasteboard(QClipboard* clipboard) : clipboard_(clipboard) {
    // The signal also fires for the mouse selection and the find buffer, which are not counted.
    // The lambda holds this without a context object, so the destructor must disconnect it.
    connection_ = QObject::connect(clipboard_, &QClipboard::changed, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) clipboardChanged();
    });
}

QtPasteboard::~QtPasteboard() { QObject::disconnect(connection_); }

void QtPasteboard::clipboardChanged() {
    // Signals raised during our own clear or write are skipped, since those methods update the
    // count themselves.
    if (writing_) return;
    // A signal that arrives later for contents we still own is no outside change either. Otherwise
    // the pointer is dropped, as the clipboard may have deleted the object.
    if (written_ && clipboard_->ownsClipboard() && clipboard_->mimeData() == written_) return;
    written_ = nullptr;
    ++change_;
}

// No value means that the clipboard gave no data object; an empty list means that it holds nothing
// usable as an item.
std::optional<std::vector<std::vector<std::string>>> QtPasteboard::items() const {
    const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
    if (!data) return std::nullopt;
    auto layout = layoutOf(data);
    std::vector<std::vector<std::string>> items;
    if (!layout.fileURIs.empty()) {
        // Copied files become one item each, with the URI as its only type. Three files give three
        // items, and other formats beside them are hidden.
        items.assign(layout.fileURIs.size(), {pasteboard_types::fileURL});
    } else if (!layout.types.empty()) {
        items.push_back(layout.types);
    }
    return items;
}

std::optional<std::vector<std::string>> QtPasteboard::types() const {
    auto all = items();
    if (!all) return std::nullopt;
    std::vector<std::string> types;
    for (const auto& item : *all)
        for (const auto& type : item)
            if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    return types;
}

std::optional<Bytes> QtPasteboard::data(std::size_t item, const std::string& type) const {
    const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
    if (!data) return std::nullopt;
    auto layout = layoutOf(data);
    if (!layout.fileURIs.empty()) {
        if (item >= layout.fileURIs.size() || type != pasteboard_types::fileURL) return std::nullopt;
        const std::string& uri = layout.fileURIs[item];
        return Bytes(uri.begin(), uri.end());
    }
    // Without files there is at most one item, so only index 0 can match.
    if (item != 0 || std::find(layout.types.begin(), layout.types.end(), type) == layout.types.end())
        return std::nullopt;
    QByteArray body = data->data(QString::fromStdString(type));
    // An announced type that arrives empty was not handed over.
    if (body.isEmpty()) return std::nullopt;
    return Bytes(body.begin(), body.end());
}

std::int64_t QtPasteboard::clearContents() {
    writing_ = true;
    clipboard_->clear(QClipboard::Clipboard);
    writing_ = false;
    written_ = nullptr;
    // Counted here because the flag above mutes the signal. A clear followed by a successful write
    // moves the count twice, say from 5 to 7.
    return ++change_;
}

bool QtPasteboard::write(const std::vector<PasteboardItemData>& items) {
    auto data = std::make_unique<QMimeData>();
    for (const auto& representation : qtclipboard::merged(items))
        data->setData(QString::fromStdString(representation.type),
                      QByteArray(reinterpret_cast<const char*>(representation.data.data()),
                                 static_cast<qsizetype>(representation.data.size())));
    writing_ = true;
    // Kept to recognise our contents later; release() below empties the unique_ptr.
    const QMimeData* handed = data.get();
    clipboard_->setMimeData(data.release(), QClipboard::Clipboard);  // the clipboard owns it from here
    writing_ = false;
    // A write the desktop did not take leaves the count where the clear put it, as the in-memory clipboard
    // does, so the write-back can tell that nobody else wrote and put the originals back.
    if (!clipboard_->ownsClipboard()) return false;
    ++change_;
    written_ = handed;
    return true;
}

void QtPasteboard::keepAfterExit() {
    // Goes on only while the clipboard still holds the object from our last write. The comparison
    // also shows that written_ is still alive before it is read below.
    if (!written_ || !clipboard_->ownsClipboard() || clipboard_->mimeData() != written_) return;
    // Only the X11 platform needs this step here; on others it does nothing.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // Qt hands the contents to a running manager itself (SAVE_TARGETS) when the application closes.
    if (platform::clipboardManagerRuns()) return;
    std::vector<platform::ClipboardTarget> targets;
    for (const QString& format : written_->formats()) {
        // Each format is copied out in full, so the handed-over targets do not depend on the Qt
        // object.
        const QByteArray bytes = written_->data(format);
        targets.push_back({format.toStdString(), std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    platform::keepClipboard(std::move(targets));
}

}  // namespace mirelo::app
