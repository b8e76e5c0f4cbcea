// Hand-made sound tables and event data, for the layouts the writer will not
// produce: tables cut short, entries pointing outside their chunk, records
// with lengths that do not fit.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace sound_test {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline Bytes Words(std::initializer_list<uint32_t> words) {
    Bytes out;
    for (uint32_t w : words)
        Put32(out, w);
    return out;
}

inline Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A chunk with its pad; the length counts the header and the data.
inline Bytes Chunk(const std::string &tag, const Bytes &data) {
    Bytes out(tag.begin(), tag.end());
    Put32(out, static_cast<uint32_t>(data.size() + 8));
    out.insert(out.end(), data.begin(), data.end());
    while (out.size() % 4)
        out.push_back(0);
    return out;
}

// A copy in a heap block of exactly its size, so that a read past it traps
// under the address sanitizer.
struct ExactCopy {
    explicit ExactCopy(const Bytes &bytes) : size(static_cast<uint32_t>(bytes.size())) {
        block = std::make_unique<uint8_t[]>(bytes.size() + (bytes.empty() ? 1 : 0));
        if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
    }
    const uint8_t *data() const { return block.get(); }
    std::unique_ptr<uint8_t[]> block;
    uint32_t size;
};

} // namespace sound_test
