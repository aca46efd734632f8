// The folder check of watched and output folders, and the text a failure is shown by.
#include <unistd.h>

#include "mirelo/app/WatchLoop.h"
#include "mirelo/core/Error.h"
#include "mirelo/core/ProcessingError.h"
#include "mirelo/platform/Bookmark.h"
#include "mirelo/platform/FileStat.h"

namespace mirelo::app {

std::filesystem::path watchFolder(const std::optional<Bytes>& bookmark, bool output) {
    const char* key = output ? "watch_output_unavailable" : "watch_source_unavailable";
    try {
        std::filesystem::path url = FolderAccess::resolve(bookmark);
        platform::ScopedAccess access(url);
        if (!platform::readFileAttributesFollowingLinks(url).isDirectory) throw ProcessingError::invalidPreset(key);
        if (::access(url.c_str(), output ? W_OK : R_OK) != 0) throw ProcessingError::invalidPreset(key);
        return url;
    } catch (...) {
        // Whatever went wrong, the rule shows the one key for its folder.
        throw ProcessingError::invalidPreset(key);
    }
}

std::string failureDescription(const std::exception_ptr& failure) { return describeFailure(failure).text; }

}  // namespace mirelo::app
