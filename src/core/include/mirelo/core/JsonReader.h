// The strict reader behind json::parse, for a record that reads parts of its document straight from the
// text: a large map read into its own container without the value tree in between. The same grammar,
// depth bound and errors (DecodeError) as json::parse, which is this reader taking one whole value.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "mirelo/core/Json.h"

namespace mirelo::json {

class Reader {
public:
    // A whole document; one leading byte-order mark is skipped.
    explicit Reader(std::string_view text);

    // Whether the next value is an object (white space before it is skipped).
    bool atObject();
    // The next value, whole, as a value tree.
    Value value();
    // The members of the object that comes next: `member(std::string&& key)` is called for each and reads
    // the member's value with this reader. DecodeError when the next value is not an object.
    template <class Member>
    void object(Member&& member) {
        using Callable = std::remove_reference_t<Member>;
        members([](void* callable, std::string&& key) { (*static_cast<Callable*>(callable))(std::move(key)); },
                const_cast<void*>(static_cast<const void*>(std::addressof(member))));
    }
    // The end of the document: only white space may follow the values read.
    void end();

private:
    [[noreturn]] void fail(const std::string& what) const;
    bool atEnd() const { return position_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[position_]; }
    void skipSpace();
    void expectWord(std::string_view word);
    void members(void (*member)(void*, std::string&&), void* callable);
    template <class ReadItem>
    void readItems(char close, ReadItem&& readItem);
    Value readObject();
    Value readArray();
    unsigned readHex4();
    void readUnicodeEscape(std::string& out);
    std::string readString();
    Value readNumber();

    std::string_view text_;
    std::size_t position_ = 0;
    int depth_ = 0;  // of the objects and arrays open at the position
};

}  // namespace mirelo::json
