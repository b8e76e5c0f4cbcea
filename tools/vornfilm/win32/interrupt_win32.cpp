// Ctrl-C, Ctrl-Break and the console closing, on Windows: the first asks the
// run to stop at its next step, so every partial output is removed on the way
// out; a second removes the temporary files still open and ends the program.
// The console calls the handler on a thread of its own.
#include "interrupt.hpp"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace vornfilm::cli {
namespace {

std::atomic<int> pending{0};

enum SlotState { freeSlot, claimed, inUse };
struct Slot {
    std::atomic<int> state{freeSlot};
    wchar_t path[MAX_PATH * 2]{};
};
Slot slots[32];

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    if (pending.exchange(signal) == 0) return TRUE;
    for (Slot &slot : slots)
        if (slot.state.load() == inUse) DeleteFileW(slot.path);
    ExitProcess(UINT(128 + signal));
}

} // namespace

void InstallInterruptHandlers() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void StopIfInterrupted() {
    if (const int signal = pending.load()) throw Interrupted(signal);
}

int RememberTemporary(const char *path) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (length <= 0 || length > int(std::size(slots[0].path))) return -1;
    for (int i = 0; i < int(std::size(slots)); ++i) {
        Slot &slot = slots[i];
        int expected = freeSlot;
        if (!slot.state.compare_exchange_strong(expected, claimed)) continue;
        MultiByteToWideChar(CP_UTF8, 0, path, -1, slot.path, length);
        slot.state.store(inUse);
        return i;
    }
    return -1;
}

void ForgetTemporary(int slot) {
    if (slot >= 0 && slot < int(std::size(slots))) slots[slot].state.store(freeSlot);
}

} // namespace vornfilm::cli
