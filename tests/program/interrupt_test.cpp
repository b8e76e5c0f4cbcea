// A second Ctrl-C removes every temporary file still open, however many
// threads have one, and slots are never shared between threads.
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/program_fixture.hpp"
#include "system/interrupt.hpp"

namespace vornfilm::test {
namespace {

class InterruptTest : public ProgramTest {};

TEST_F(InterruptTest, SecondSignalRemovesEveryTemporary) {
    constexpr int kFiles = 150; // several blocks of slots
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i)
        paths.push_back(Path("frame" + std::to_string(i) + ".png.part"));
    const std::string kept = Path("kept.png.part");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cli::InstallInterruptHandlers();
        for (const std::string &path : paths) {
            std::ofstream(path) << "partial";
            if (cli::RememberTemporary(path.c_str()) < 0) _exit(3);
        }
        std::ofstream(kept) << "given back";
        cli::ForgetTemporary(cli::RememberTemporary(kept.c_str()));
        raise(SIGINT); // asks the run to stop
        raise(SIGINT); // ends it at once
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    for (const std::string &path : paths)
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST_F(InterruptTest, ThreadsNeverShareASlot) {
    constexpr int kThreads = 24, kHeld = 6, kRounds = 400;
    std::vector<std::atomic<int>> owner(kThreads * kHeld);
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 1; t <= kThreads; ++t)
        threads.emplace_back([&, t] {
            const std::string path = Path("t" + std::to_string(t));
            for (int round = 0; round < kRounds; ++round) {
                int held[kHeld];
                for (int &slot : held) {
                    slot = cli::RememberTemporary(path.c_str());
                    int expected = 0;
                    if (slot < 0 || slot >= int(owner.size()) ||
                        !owner[slot].compare_exchange_strong(expected, t))
                        ++faults;
                }
                for (int slot : held) {
                    if (slot >= 0 && slot < int(owner.size())) owner[slot].store(0);
                    cli::ForgetTemporary(slot);
                }
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
}

} // namespace
} // namespace vornfilm::test
