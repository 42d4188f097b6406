#pragma once

#include <cassert>
#include <string>
#include <utility>

namespace fendral::core {

// The outcome of an operation that can fail: its value, or the translation key
// (src/resources/translations.json) of the reason it failed. A failure holds a
// default-constructed value (null for a smart pointer), never a stand-in such as a copy of
// the input; each operation's header says what happens to its input on failure.
template <typename T> struct Result {
    T value{};
    std::string errorKey;

    bool ok() const { return errorKey.empty(); }

    static Result success(T value) { return {std::move(value), {}}; }

    // key must be a non-empty translation key: an empty one would read as success.
    static Result failure(const char* key)
    {
        assert(key && *key);
        return {T{}, key};
    }
};

} // namespace fendral::core
