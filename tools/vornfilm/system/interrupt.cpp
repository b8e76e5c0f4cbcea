/*
 * Turns SIGINT and SIGTERM into an orderly stop. The handler only stores the first signal in
 * `pending`, and StopIfInterrupted, called from ordinary code, throws once it is set. A later
 * signal finds it set, unlinks the remembered temporaries and exits.
 */
#include "system/interrupt.hpp"
#include "system/temporary_slots.hpp"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace vornfilm::cli {
namespace {

std::atomic<int> pending{0};

TemporarySlots<char, PATH_MAX> temporaries;

void OnSignal(int signal) {
    if (pending.exchange(signal) == 0) return;
    temporaries.RemoveAll([](const char *path) { unlink(path); });
    // _exit may be called from a signal handler, which exit may not. The status follows the
    // shells' custom: 130 for SIGINT, which is signal 2.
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
    const size_t size = std::strlen(path) + 1;
    if (size > PATH_MAX) return -1;
    return temporaries.Remember([&](char *slot) { std::memcpy(slot, path, size); });
}

void ForgetTemporary(int slot) {
    temporaries.Forget(slot);
}

} // namespace vornfilm::cli
