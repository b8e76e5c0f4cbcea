// A copy of fuzz bytes in a heap block that ends exactly where the bytes
// end, so that AddressSanitizer traps a read one byte past them. The copy
// may start 1 to 3 bytes into its block, as a host's data may, so that
// UndefinedBehaviorSanitizer sees any misaligned word access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace vornfilm::fuzz {

class ExactCopy {
  public:
    explicit ExactCopy(std::span<const uint8_t> bytes, unsigned misalign = 0)
        : block_(new uint8_t[bytes.size() + (misalign & 3u)]), offset_(misalign & 3u), size_(bytes.size()) {
        if (size_ != 0) std::memcpy(block_.get() + offset_, bytes.data(), size_);
    }

    uint8_t *data() { return block_.get() + offset_; }
    const uint8_t *data() const { return block_.get() + offset_; }
    size_t size() const { return size_; }
    uint32_t size32() const { return static_cast<uint32_t>(size_); }
    std::span<const uint8_t> span() const { return {data(), size_}; }
    const uint8_t *end() const { return data() + size_; }

  private:
    std::unique_ptr<uint8_t[]> block_;
    size_t offset_;
    size_t size_;
};

} // namespace vornfilm::fuzz
