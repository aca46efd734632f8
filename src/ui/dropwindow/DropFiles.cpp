// Checks dragged URLs at the edge: only plain local file paths go on, and only importable ones count.
#include "mirelo/ui/dropwindow/DropFiles.h"

#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include "mirelo/app/ImportExtensions.h"

namespace mirelo::ui {

// Turns the URLs of a drag into local paths and tells whether one of them could be imported. The
// list comes either from Qt's mime data or as raw URI text, and both ways pass through
// localFilePath, which lets only file URLs with an absolute path and no foreign host through. What
// it refuses is left out without a report. Whether a path is droppable is a separate step that
// reads the disk.
std::optional<std::filesystem::path> localFilePath(const QUrl& url) {
    if (!url.isValid() || url.scheme().compare("file", Qt::CaseInsensitive) != 0) return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare("localhost", Qt::CaseInsensitive) != 0) return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith('/') || path.contains(QChar(0))) return std::nullopt;
    return std::filesystem::path(path.toStdString());
}

bool isDroppable(const std::filesystem::path& path) {
    std::error_code error;
    // Does not follow links, so a symbolic link is refused even when it points to a folder or an
    // image.
    const auto status = std::filesystem::symlink_status(path, error);
    if (error) return false;
    // A folder passes by its kind alone; what it contains is not looked at here.
    if (std::filesystem::is_directory(status)) return true;
    return std::filesystem::is_regular_file(status) && app::hasImportExtension(path);
}

std::vector<std::filesystem::path> draggedFiles(const QMimeData& data) {
    std::vector<std::filesystem::path> paths;
    if (!data.hasUrls()) return paths;
    for (const QUrl& url : data.urls()) {
        if (auto path = localFilePath(url)) paths.push_back(std::move(*path));
    }
    return paths;
}

bool anyDroppable(const std::vector<std::filesystem::path>& paths) {
    for (const auto& path : paths) {
        if (isDroppable(path)) return true;
    }
    return false;
}

std::vector<std::filesystem::path> filesInUriList(std::string_view list) {
    std::vector<std::filesystem::path> paths;
    const QStringList lines = QString::fromUtf8(list.data(), static_cast<qsizetype>(list.size())).split('\n');
    for (const QString& line : lines) {
        // Splitting at line feeds leaves the carriage return of CRLF endings on the line; trimming
        // removes it. Lines that begin with # are comments in this format.
        const QString url = line.trimmed();
        if (url.isEmpty() || url.startsWith('#')) continue;
        if (auto path = localFilePath(QUrl(url, QUrl::StrictMode))) paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace mirelo::ui
