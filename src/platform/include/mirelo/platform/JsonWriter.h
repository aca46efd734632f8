// The one JSON writer behind every stored document.
//
// Compact output, keys in the order the caller writes them, "/" written as "\/" (unless the document's
// form keeps it plain), UUIDs in canonical upper-case text, byte strings as standard base64, doubles as
// the shortest text that reads back to exactly the same double, integers as integers. Valid UTF-8 is
// written as it stands; each byte that is not part of valid UTF-8 is written as the escaped lone
// surrogate "\udc80"…"\udcff", which no valid text can produce, so any byte string (a file name)
// survives the trip through a document (the user-defaults file refuses such text before it gets here).
#pragma once

#include "mirelo/platform/Error.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo::json {

// A record cannot be written (a number that is not finite, text that is not UTF-8 where it must be).
class EncodeError : public Error {
public:
    explicit EncodeError(const std::string& message) : Error("record_unwritable", message) {}
};

// How "/" is written: the stored records write "\/"; the user-defaults file has always kept it plain.
enum class SlashForm { escaped, plain };

// How a byte outside UTF-8 is written: the product's own stored files keep it as the escaped lone
// surrogate, which reads back as the byte; what other programs read (the command line's JSON, MCP
// replies) gets U+FFFD, which every JSON reader accepts, and carries the exact bytes in a field of its own.
enum class ForeignBytes { kept, replaced };

class Writer {
public:
    explicit Writer(SlashForm slash = SlashForm::escaped, ForeignBytes bytes = ForeignBytes::kept)
        : slash_(slash), bytes_(bytes) {}
    // The writer of what other programs read: "\/" and U+FFFD.
    static Writer forOtherPrograms() { return Writer(SlashForm::escaped, ForeignBytes::replaced); }

    Writer& beginObject();
    Writer& endObject();
    Writer& beginArray();
    Writer& endArray();
    // The next member's key; must be inside an object and followed by exactly one value.
    Writer& key(std::string_view name);

    Writer& string(std::string_view text);
    Writer& integer(std::int64_t value);
    Writer& unsignedInteger(std::uint64_t value);
    // Throws EncodeError for infinities and NaN.
    Writer& number(double value);
    Writer& boolean(bool value);
    Writer& null();
    // An identifier by its canonical text (core's Uuid, whose `string()` is upper-case).
    template <class Id>
    Writer& uuid(const Id& id) {
        return string(id.string());
    }
    Writer& data(std::span<const std::uint8_t> bytes);
    // Inserts already-encoded JSON text as one value.
    Writer& raw(std::string_view json);
    // Continues the text of the value just written by raw(), in pieces.
    Writer& appendRaw(std::string_view json) {
        out_ += json;
        return *this;
    }
    // Room for a text of this size, for writers of large documents.
    void reserve(std::size_t bytes) { out_.reserve(bytes); }

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void beforeValue();
    std::string out_;
    // One entry per open container: true while it has no element yet.
    std::vector<bool> empty_;
    bool afterKey_ = false;
    SlashForm slash_;
    ForeignBytes bytes_;
};

// Appends `text` as a JSON string literal (with quotes) in the writer's escaping.
void appendQuoted(std::string& out, std::string_view text, SlashForm slash = SlashForm::escaped,
                  ForeignBytes bytes = ForeignBytes::kept);
// The shortest decimal text that reads back to exactly `value`; throws EncodeError when not finite.
std::string formatNumber(double value);

// The compact text of a record that writes itself through encode(Writer&).
template <class T>
std::string encodeToText(const T& value, Writer w = Writer()) {
    value.encode(w);
    return w.take();
}

}  // namespace mirelo::json
