// Exports on several threads and of several films: the same files as one
// thread writes, and a batch of films named into their own folders.
#include <filesystem>
#include <map>
#include <random>
#include <sched.h>

#include "formats/png_file.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

namespace fs = std::filesystem;

// Runs the program's export command on films made in a scratch folder and compares the files it
// leaves across thread counts and across single and batch runs. MakeFilm turns generated pictures
// into a film and remembers them; Tree reads back a folder the export filled. The tests then
// compare trees byte for byte, or decoded PNGs with the remembered pictures. The last test reads
// the default thread count out of the help text and checks it against the processor mask. The 200
// colours made here are distinct, since multiplying by an odd number maps 24-bit values one to
// one, and fit the 256 entries of an 8-bit film.
std::vector<uint32_t> Colours() {
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < 200; ++i)
        colours.push_back((i * 0x9E3779B1u) & 0xFFFFFFu);
    return colours;
}

class ExportJobs : public ProgramTest {
  protected:
    // A film of `frames` frames, each different, made from pictures kept in `pictures`.
    std::string MakeFilm(const std::string &name, int frames) {
        // Each call starts the list afresh, so `pictures` describes the latest film alone. A test
        // that makes a second film must copy the list first if it still needs the pictures of the
        // first.
        pictures.clear();
        for (int f = 0; f < frames; ++f)
            pictures.push_back(PatternPicture(23, 9, f, Colours()));
        Make({"-o", Path(name), "--depth", "8", WriteFrames(pictures, name + "-in")});
        return Path(name);
    }
    // Every file under `folder` (relative to the scratch folder) with its bytes.
    std::map<std::string, std::vector<uint8_t>> Tree(const std::string &folder) const {
        // Keys are paths relative to `folder`, not to the scratch folder, so the trees of two
        // exports into different folders compare equal when names and bytes agree. The folder must
        // exist, or the directory iterator throws.
        std::map<std::string, std::vector<uint8_t>> tree;
        for (const auto &entry : fs::recursive_directory_iterator(dir_ / folder))
            if (entry.is_regular_file())
                tree[fs::relative(entry.path(), dir_ / folder).string()] =
                    ReadBytes((fs::path(folder) / fs::relative(entry.path(), dir_ / folder)).string());
        return tree;
    }
    std::vector<Image> pictures;
};

TEST_F(ExportJobs, ThreadsWriteTheFilesOneThreadWrites) {
    const std::string film = MakeFilm("film.vf", 37);
    struct Case {
        std::vector<std::string> extra;
        int first, count; // frames exported
        long number;      // of the first picture
    };
    // A range counts both ends: 5-30 gives 30 - 5 + 1 = 26 pictures. The last case exports the
    // single frame 36, so with -j 3 and -j 16 there are more threads than frames.
    const Case cases[] = {
        {{}, 0, 37, 1},
        {{"--frames", "5-30", "--start-number", "0"}, 5, 26, 0},
        {{"--scale", "2", "--frames", "36"}, 36, 1, 1},
    };
    for (const Case &c : cases) {
        std::vector<std::map<std::string, std::vector<uint8_t>>> trees;
        for (const char *jobs : {"1", "3", "16"}) {
            // The folder carries both the thread count and the case's first frame, such as j3-5,
            // so no run finds files of another run in its folder. This relies on the cases having
            // different first frames.
            const std::string folder = std::string("j") + jobs + "-" + std::to_string(c.first);
            fs::create_directory(dir_ / folder);
            std::vector<std::string> args = {"export", film, "-o", Path(folder + "/f%03d.png"), "-j", jobs};
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            const RunResult r = RunProgram(args);
            ASSERT_EQ(r.status, 0) << r.err;
            trees.push_back(Tree(folder));
        }
        // Checking the count first keeps the two comparisons below from passing on trees that are
        // equally incomplete.
        ASSERT_EQ(trees[0].size(), size_t(c.count));
        EXPECT_EQ(trees[1], trees[0]) << "-j 3, first frame " << c.first;
        EXPECT_EQ(trees[2], trees[0]) << "-j 16, first frame " << c.first;
        // And they are the frames, in order.
        if (c.extra.empty())
            for (int f = 0; f < c.count; ++f) {
                char name[32];
                // Picture numbers run from c.number while frames run from c.first, so frame 0 is
                // in f001.png here. Only the case without extra options reaches this; its first
                // frame is 0, hence the fixed folder j16-0. One thread count is enough, as the
                // trees were compared above.
                std::snprintf(name, sizeof name, "j16-0/f%03ld.png", c.number + f);
                EXPECT_TRUE(SamePicture(pictures[size_t(c.first + f)], cli::ReadPng(Path(name)))) << name;
            }
    }
}

// Films of several megabytes, whose memory is made ready on the export's
// threads before each loads, one after another in one process.
TEST_F(ExportJobs, ALargeFilmWritesTheSameFiles) {
    std::mt19937 random(7);
    std::vector<Image> noise;
    for (int f = 0; f < 40; ++f) {
        Image image(320, 240);
        // Every fourth byte is alpha and stays opaque; the other three are noise, which leaves the
        // film little to compress. Even at three bytes a pixel, 320 x 240 x 3 x 40 is 9,216,000
        // bytes, above the 8,388,608 asked for below.
        for (size_t i = 0; i < image.rgba.size(); ++i)
            image.rgba[i] = i % 4 == 3 ? 255 : uint8_t(random());
        noise.push_back(std::move(image));
    }
    Make({"-o", Path("large.vf"), "--depth", "32", WriteFrames(noise, "large")});
    ASSERT_GE(fs::file_size(Path("large.vf")), uintmax_t(8) << 20)
        << "too small to need its memory made ready";
    // The second film is a byte copy of the first, so one single-threaded export serves as the
    // expected result for both folders of the batch.
    fs::copy_file(Path("large.vf"), Path("second.vf"));
    fs::create_directory(dir_ / "one");
    const RunResult one =
        RunProgram({"export", Path("large.vf"), "-o", Path("one/f%02d.png"), "--frames", "30-39", "-j", "1"});
    ASSERT_EQ(one.status, 0) << one.err;
    const RunResult batch = RunProgram({"export", Path("large.vf"), Path("second.vf"), "-o",
                                        Path("four/%n/f%02d.png"), "--frames", "30-39", "-j", "4"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    // The export of one film with one thread is the reference; frames 30-39 make ten files. Film
    // names become folder names through %n, so large.vf goes to four/large and second.vf to
    // four/second.
    const auto expected = Tree("one");
    ASSERT_EQ(expected.size(), 10u);
    EXPECT_EQ(Tree("four/large"), expected);
    EXPECT_EQ(Tree("four/second"), expected);
    for (int f = 0; f < 10; ++f) {
        char name[32];
        // Equal trees could still hold the wrong frames, so the last film's files are checked
        // against the source too: file f01 must show frame 30 and f10 frame 39.
        std::snprintf(name, sizeof name, "four/second/f%02d.png", f + 1);
        EXPECT_TRUE(SamePicture(noise[size_t(30 + f)], cli::ReadPng(Path(name)))) << name;
    }
}

TEST_F(ExportJobs, SeveralFilmsGoWhereTheirNamesSay) {
    const std::string a = MakeFilm("alpha.vf", 4);
    // A copy, because making the second film replaces `pictures`.
    const std::vector<Image> alpha = pictures;
    const std::string b = MakeFilm("beta.vf", 6);
    const RunResult r = RunProgram({"export", a, b, "-o", Path("out/%n/f%02d.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The report names the film's own folder with %n already replaced, but leaves the frame
    // number's pattern as it was given.
    EXPECT_NE(r.out.find("alpha.vf: 4 frames (0-3) to " + Path("out/alpha/f%02d.png")), std::string::npos)
        << r.out;
    EXPECT_EQ(Tree("out/alpha").size(), 4u);
    EXPECT_EQ(Tree("out/beta").size(), 6u);
    // File numbers start at 1 and frames at 0, so f04 is the fourth and last picture of alpha and
    // f06 the sixth and last of beta.
    EXPECT_TRUE(SamePicture(alpha[3], cli::ReadPng(Path("out/alpha/f04.png"))));
    EXPECT_TRUE(SamePicture(pictures[5], cli::ReadPng(Path("out/beta/f06.png"))));

    // A name with a % in it stays a name; %% stays a %.
    fs::copy_file(a, Path("100%.vf"));
    // The film's name is 100%, so %n-%%-%d gives "100%", "-", "%", "-" and "1". Were the name put
    // into the pattern before the rest was read, its % would be taken together with the characters
    // after it.
    const RunResult percent =
        RunProgram({"export", Path("100%.vf"), "-o", Path("%n-%%-%d.png"), "--frames", "0"});
    ASSERT_EQ(percent.status, 0) << percent.err;
    EXPECT_TRUE(fs::exists(Path("100%-%-1.png")));
}

TEST_F(ExportJobs, BatchRefusals) {
    const std::string a = MakeFilm("alpha.vf", 2);
    // The two films have the same file name in different folders, so they are different films for
    // which %n gives the same text.
    fs::create_directory(dir_ / "other");
    fs::copy_file(a, Path("other/alpha.vf"));
    struct Case {
        const char *name;
        std::vector<std::string> films;
        std::string output;
        std::string message;
    };
    const Case cases[] = {
        {"several films, one output", {a, Path("other/alpha.vf")}, "x%02d.png", "several films need %n"},
        {"two films of one name", {a, Path("other/alpha.vf")}, "%n-%02d.png", "their names are the same"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"export"};
        args.insert(args.end(), c.films.begin(), c.films.end());
        args.insert(args.end(), {"-o", Path(c.output)});
        const RunResult r = RunProgram(args);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(fs::exists(Path("alpha-01.png"))) << c.name << ": nothing is written";
    }
    // A film that cannot be read does not stop the others.
    const std::string bad = WriteText("broken.vf", "not a film");
    const RunResult r = RunProgram({"export", bad, a, "-o", Path("%n/f%d.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("broken.vf"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 of 2 films could not be exported"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(Path("alpha/f2.png")));
}

// The processors this test may run on, in order.
std::vector<int> AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    // An empty list stands for a failed call; the test using it asserts that the list is not empty
    // before indexing into it.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

// The threads -j stands for by default, as export --help states them.
std::string DefaultJobs(const RunResult &help) {
    // The text searched for is 17 characters long, which is the offset added below. For "may run
    // on, here 8)" the number starts after the last space and ends before the bracket, giving "8".
    // When the text is missing, the words returned match no number, so the comparison fails with a
    // readable message.
    const size_t at = help.out.find("may run on, here ");
    if (at == std::string::npos) return "(not stated)";
    const size_t from = at + 17;
    return help.out.substr(from, help.out.find(')', from) - from);
}

TEST_F(ExportJobs, DefaultThreadsAreTheProcessorsTheProcessMayRunOn) {
    if (!HaveProgram("taskset")) GTEST_SKIP() << "needs taskset";
    const std::vector<int> cpus = AllowedCpus();
    ASSERT_FALSE(cpus.empty());
    // The program inherits this test's mask, and taskset narrows it to one
    // processor and to two (here often fewer than the machine has).
    EXPECT_EQ(DefaultJobs(RunProgram({"export", "--help"})), std::to_string(cpus.size()));
    for (size_t count : {size_t(1), size_t(2)}) {
        // On a machine that allows a single processor the run with two is left out, since there is
        // no second one to name.
        if (count > cpus.size()) continue;
        std::string list;
        // Processors are taken from the end of the allowed list, so their numbers need not start
        // at 0: with 0 to 3 allowed, a count of 2 gives "3,2". This tells counting the mask apart
        // from using the highest processor number.
        for (size_t i = 0; i < count; ++i)
            list += (i ? "," : "") + std::to_string(cpus[cpus.size() - 1 - i]);
        const RunResult help = RunCommand({"taskset", "-c", list, VORNFILM_PROGRAM, "export", "--help"});
        ASSERT_EQ(help.status, 0) << help.err;
        EXPECT_EQ(DefaultJobs(help), std::to_string(count)) << "taskset -c " << list;
    }
}

} // namespace
} // namespace vornfilm::test
