// A second Ctrl-C removes every temporary file still open, however many
// threads have one, and slots are never shared between threads.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/program_fixture.hpp"
#include "system/interrupt.hpp"
#include "system/temporary_slots.hpp"

namespace vornfilm::test {
namespace {

// Temporaries are registered in numbered slots, and these tests check the slots from both sides:
// what a second signal deletes, and who may hold a slot at one time. The signals are raised in a
// forked child, since the second one ends its process.
class InterruptTest : public ProgramTest {};

TEST_F(InterruptTest, SecondSignalRemovesEveryTemporary) {
    constexpr int kFiles = 150; // several blocks of slots
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i)
        paths.push_back(Path("frame" + std::to_string(i) + ".png.part"));
    const std::string kept = Path("kept.png.part");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it runs none of the fixture's clean-up on files the
    // parent still has to inspect. Status 3 means no slot was given, 4 that the second signal did
    // not end it.
    if (child == 0) {
        cli::InstallInterruptHandlers();
        for (const std::string &path : paths) {
            std::ofstream(path) << "partial";
            if (cli::RememberTemporary(path.c_str()) < 0) _exit(3);
        }
        std::ofstream(kept) << "given back";
        // Registered and given back at once, this file must outlive the signals.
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
    // One entry per slot, 0 when free. At most 24 * 6 = 144 are held at once, so a number of 144
    // or more counts as a fault.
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
                    // Cleared before the slot is given back: in the other order another thread
                    // could receive it and still find the old owner.
                    if (slot >= 0 && slot < int(owner.size())) owner[slot].store(0);
                    cli::ForgetTemporary(slot);
                }
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
}

// Slots past the first block: 40 held, one given back, and every walk after
// it sees exactly the paths in use, whichever slot went and came back.
TEST(TemporarySlots, GivingBackASlotLeavesEveryWalkIntact) {
    using Slots = cli::TemporarySlots<char, 16>;
    static_assert(Slots::kBlockSlots == 32, "the cases below straddle the first block's end");
    // The blocks a set of slots adds live as long as the program, as the
    // program's own set does.
    static Slots sets[5];
    int set = 0;
    for (const int back : {0, 31, 32, 33, 39}) {
        Slots &slots = sets[set++];
        auto remember = [&slots](const std::string &name) {
            return slots.Remember([&name](char *path) { std::snprintf(path, 16, "%s", name.c_str()); });
        };
        auto walk = [&slots] {
            std::multiset<std::string> seen;
            slots.RemoveAll([&seen](const char *path) { seen.insert(path); });
            return seen;
        };
        std::multiset<std::string> want;
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(remember("t" + std::to_string(i)), i) << "slot " << back;
            want.insert("t" + std::to_string(i));
        }
        slots.Forget(back);
        want.erase("t" + std::to_string(back));
        EXPECT_EQ(walk(), want) << "slot " << back << " given back";
        EXPECT_EQ(remember("again"), back) << "the free slot is taken first";
        want.insert("again");
        EXPECT_EQ(walk(), want) << "slot " << back << " taken again";
        EXPECT_EQ(remember("more"), 40);
        want.insert("more");
        EXPECT_EQ(walk(), want) << "slot " << back << ", one more";
    }
}

} // namespace
} // namespace vornfilm::test
