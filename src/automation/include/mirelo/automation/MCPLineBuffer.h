// The MCP read loop's receive buffer: bytes in, line-feed-terminated messages out, bounded in size.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirelo::automation {

class MCPLineBuffer {
public:
    // The largest message, not counting its line feed.
    static constexpr std::size_t messageLimit = 1'048'576;

    struct Line {
        // Over the limit: the bytes were dropped and the line must be refused.
        bool tooLarge = false;
        std::string bytes;
    };

    void append(std::string_view bytes);
    // The next complete line without its line feed, or nothing until another line feed arrives.
    std::optional<Line> take();
    // After `take()` has run dry: the unterminated rest is already over the limit, so no line that
    // could still end here is acceptable.
    bool overflowed() const { return data_.size() - start_ > messageLimit; }

private:
    std::string data_;
    std::size_t start_ = 0;
    // Bytes from `start_` up to here are known to hold no line feed.
    std::size_t scanned_ = 0;
};

}  // namespace mirelo::automation
