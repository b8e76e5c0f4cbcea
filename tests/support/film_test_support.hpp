// Helpers for the film tests: exact-size heap copies (so AddressSanitizer sees
// any read past the end), a plain code-stream packer written from the stream
// rules, and a naive decoder to compare against.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <vector>

namespace filmtest {

// A heap block of exactly the bytes given.
class HeapBytes {
  public:
    explicit HeapBytes(std::span<const uint8_t> bytes)
        : size_(bytes.size()), data_(new uint8_t[bytes.size() == 0 ? 1 : bytes.size()]) {
        if (!bytes.empty()) std::memcpy(data_.get(), bytes.data(), bytes.size());
    }
    uint8_t *data() { return size_ == 0 ? nullptr : data_.get(); }
    [[nodiscard]] size_t size() const { return size_; }
    std::span<const uint8_t> span() const { return {data_.get(), size_}; }

  private:
    size_t size_;
    std::unique_ptr<uint8_t[]> data_;
};

// The code stream of a compressed frame: the bytes after its length word.
inline HeapBytes StreamOf(std::span<const uint8_t> frame) {
    return HeapBytes(frame.subspan(4));
}

// Width of the k-th code (k from 1): the bits that 255 + k needs.
inline unsigned CodeWidth(uint64_t k) {
    return static_cast<unsigned>(std::bit_width(255 + k));
}

// A compressed frame (length word, stream words) holding `codes` as given,
// with `lowBits` in bits 0-8 of the first stream word.
inline std::vector<uint8_t> PackFrame(const std::vector<uint32_t> &codes, uint32_t lowBits = 0) {
    std::vector<bool> bits(9);
    for (unsigned i = 0; i < 9; ++i)
        bits[i] = (lowBits >> i) & 1;
    for (size_t k = 1; k <= codes.size(); ++k)
        for (unsigned b = 0; b < CodeWidth(k); ++b)
            bits.push_back((codes[k - 1] >> b) & 1);
    while (bits.size() % 32 != 0)
        bits.push_back(false);
    std::vector<uint8_t> frame(4 + bits.size() / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) frame[4 + i / 8] = static_cast<uint8_t>(frame[4 + i / 8] | (1 << (i % 8)));
    const uint32_t length = static_cast<uint32_t>(frame.size());
    for (int i = 0; i < 4; ++i)
        frame[i] = static_cast<uint8_t>(length >> (8 * i));
    return frame;
}

// The decoded sequence of codes (no end code among them), by building every
// dictionary string in full.
inline std::vector<uint8_t> NaiveDecode(const std::vector<uint32_t> &codes) {
    std::vector<std::vector<uint8_t>> strings(256);
    for (unsigned c = 0; c < 256; ++c)
        strings[c] = {static_cast<uint8_t>(c)};
    strings.emplace_back(); // 256: the end code
    std::vector<uint8_t> out;
    std::vector<uint8_t> previous;
    for (size_t k = 0; k < codes.size(); ++k) {
        const uint32_t c = codes[k];
        std::vector<uint8_t> current;
        if (c < strings.size() && c != 256)
            current = strings[c];
        else { // the code being defined: previous string and its own first byte
            current = previous;
            current.push_back(previous.front());
        }
        if (k > 0) {
            std::vector<uint8_t> defined = previous;
            defined.push_back(current.front());
            strings.push_back(defined);
        }
        out.insert(out.end(), current.begin(), current.end());
        previous = current;
    }
    return out;
}

// A random valid code list of `count` codes: each a byte or a defined code.
inline std::vector<uint32_t> RandomCodes(std::mt19937 &random, size_t count, unsigned dictionaryShare) {
    std::vector<uint32_t> codes;
    for (size_t k = 1; k <= count; ++k) {
        const uint32_t highest = static_cast<uint32_t>(std::min<uint64_t>(255 + k, 32767));
        if (k > 1 && random() % 100 < dictionaryShare)
            codes.push_back(257 + static_cast<uint32_t>(random() % (highest - 256)));
        else
            codes.push_back(random() % 256);
    }
    return codes;
}

} // namespace filmtest
