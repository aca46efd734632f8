// The change test behind every published value: a setter signals only when the value really changed.
#pragma once

#include <utility>

namespace mirelo::app {

template <class T>
bool assign(T& field, T value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

}  // namespace mirelo::app
