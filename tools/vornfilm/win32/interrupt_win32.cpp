// Ctrl-C, Ctrl-Break and the console closing, on Windows: the first asks the
// run to stop at its next step, so every partial output is removed on the way
// out; a second removes the temporary files still open and ends the program.
// The console calls the handler on a thread of its own.
#include "system/interrupt.hpp"
#include "system/temporary_slots.hpp"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace vornfilm::cli {
namespace {

std::atomic<int> pending{0};

TemporarySlots<wchar_t, MAX_PATH * 2> temporaries;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    if (pending.exchange(signal) == 0) return TRUE;
    temporaries.RemoveAll([](const wchar_t *path) { DeleteFileW(path); });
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
    if (length <= 0 || length > MAX_PATH * 2) return -1;
    return temporaries.Remember(
        [&](wchar_t *slot) { MultiByteToWideChar(CP_UTF8, 0, path, -1, slot, length); });
}

void ForgetTemporary(int slot) {
    temporaries.Forget(slot);
}

} // namespace vornfilm::cli
