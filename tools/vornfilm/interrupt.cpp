#include "interrupt.hpp"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace vornfilm::cli {
namespace {

std::atomic<int> pending{0};

// Fixed storage, so the handler touches nothing that may be freed under it.
enum SlotState { freeSlot, claimed, inUse };
struct Slot {
    std::atomic<int> state{freeSlot};
    char path[PATH_MAX]{};
};
Slot slots[32];

void OnSignal(int signal) {
    if (pending.exchange(signal) == 0) return;
    for (Slot &slot : slots)
        if (slot.state.load() == inUse) unlink(slot.path);
    _exit(128 + signal);
}

} // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked write returns EINTR, so the run sees the stop.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void StopIfInterrupted() {
    if (const int signal = pending.load()) throw Interrupted(signal);
}

int RememberTemporary(const char *path) {
    if (std::strlen(path) >= PATH_MAX) return -1;
    for (int i = 0; i < int(std::size(slots)); ++i) {
        Slot &slot = slots[i];
        int expected = freeSlot;
        if (!slot.state.compare_exchange_strong(expected, claimed)) continue;
        std::strcpy(slot.path, path);
        slot.state.store(inUse);
        return i;
    }
    return -1;
}

void ForgetTemporary(int slot) {
    if (slot >= 0 && slot < int(std::size(slots))) slots[slot].state.store(freeSlot);
}

} // namespace vornfilm::cli
