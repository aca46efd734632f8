// The drop receiver's checks on dragged URLs: which are local files, and which of those can be dropped.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

class QMimeData;
class QUrl;

namespace mirelo::ui {

// The local path of a "file:" URL whose host is empty or "localhost", with an absolute path free of NUL.
std::optional<std::filesystem::path> localFilePath(const QUrl& url);

// A folder that is not a symbolic link, or a regular file with one of the import extensions.
bool isDroppable(const std::filesystem::path& path);

// Every local file path of the drag, in its order, droppable or not.
std::vector<std::filesystem::path> draggedFiles(const QMimeData& data);

bool anyDroppable(const std::vector<std::filesystem::path>& paths);

// Every local file path of a text/uri-list, in its order: one URL a line, "#" lines are comments.
std::vector<std::filesystem::path> filesInUriList(std::string_view list);

}  // namespace mirelo::ui
