// The names of the temporary files in flight, kept where a signal or console
// handler can read them at any moment: in blocks that are only ever added,
// never moved or freed, so the handler touches nothing that may change under
// it but a slot's state. There is no fixed limit: a run with more threads than
// the first block has slots adds another block.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

namespace vornfilm::cli {

template <typename Char, size_t kPathSize> class TemporarySlots {
  public:
    static constexpr int kBlockSlots = 32;

    // The number of a free slot, after `copy(destination)` has written the
    // path into it; -1 when no memory is left for another block.
    template <typename Copy> int Remember(Copy &&copy) {
        int index = 0;
        for (Block *block = &first_;; block = NextBlock(block)) {
            if (block == nullptr) return -1;
            for (Slot &slot : block->slots) {
                int expected = freeSlot;
                if (slot.state.compare_exchange_strong(expected, claimed)) {
                    copy(slot.path);
                    slot.state.store(inUse);
                    return index;
                }
                ++index;
            }
        }
    }

    void Forget(int index) {
        if (index < 0) return;
        Block *block = &first_;
        for (; block != nullptr && index >= kBlockSlots; index -= kBlockSlots)
            block = block->next.load();
        if (block != nullptr) block->slots[index].state.store(freeSlot);
    }

    // Safe in a signal handler: reads states and paths only.
    template <typename Remove> void RemoveAll(Remove &&remove) {
        for (Block *block = &first_; block != nullptr; block = block->next.load())
            for (Slot &slot : block->slots)
                if (slot.state.load() == inUse) remove(slot.path);
    }

  private:
    enum SlotState { freeSlot, claimed, inUse };
    struct Slot {
        std::atomic<int> state{freeSlot};
        Char path[kPathSize]{};
    };
    struct Block {
        Slot slots[kBlockSlots];
        std::atomic<Block *> next{nullptr};
    };

    // The block after `block`, added when there is none yet; null when no
    // memory is left. A block is added once even when threads race for it.
    static Block *NextBlock(Block *block) {
        if (Block *next = block->next.load()) return next;
        auto *fresh = new (std::nothrow) Block;
        if (fresh == nullptr) return nullptr;
        Block *expected = nullptr;
        if (block->next.compare_exchange_strong(expected, fresh)) return fresh;
        delete fresh; // another thread added one first
        return expected;
    }

    Block first_;
};

} // namespace vornfilm::cli
