// Cutting the MCP input into line-feed-terminated messages.
#include "mirelo/automation/MCPLineBuffer.h"

#include <algorithm>

namespace mirelo::automation {

void MCPLineBuffer::append(std::string_view bytes) { data_.append(bytes); }

std::optional<MCPLineBuffer::Line> MCPLineBuffer::take() {
    const std::size_t from = std::max(start_, scanned_);
    const std::size_t end = data_.find('\n', from);
    if (end == std::string::npos) {
        // Keep only the unterminated rest, so the buffer stays within one limit plus one read.
        data_.erase(0, start_);
        start_ = 0;
        scanned_ = data_.size();
        return std::nullopt;
    }
    Line line;
    const std::size_t length = end - start_;
    if (length > messageLimit) line.tooLarge = true;
    else line.bytes.assign(data_, start_, length);
    start_ = end + 1;
    scanned_ = start_;
    return line;
}

}  // namespace mirelo::automation
