// unpack and pack: a film out to a folder and back is the same film byte for
// byte; an edit changes what was edited and nothing else; the pictures and
// sounds hold exactly what the library decodes; a bad folder is one line
// naming the file and the field, and no film.
#include <vornfilm/film_format.hpp>
#include <vornfilm/vornfilm.hpp>
#include <vornfilm/writer.hpp>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "folder/film_folder.hpp"
#include "folder/film_sound_library.hpp"
#include "folder/frame_values.hpp"
#include "formats/png_file.hpp"
#include "host/film_layout.hpp"
#include "host/media_error.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

using nlohmann::json;
using namespace vornfilm::cli;

// Gives a sawtooth that starts at -10000 and climbs by step a sample, falling back to -10000
// before it passes 9999. With step 37 the samples are -10000, -9963, -9926 and so on.
std::vector<int16_t> Wave(size_t count, int step) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t(int((i * size_t(step)) % 20000) - 10000);
    return samples;
}

// Frames whose bytes differ by frame, row and column, at any depth.
std::vector<FramePixels> Frames(const FilmDescription &film, size_t count) {
    // The size is taken from whole rows of bytes, so below 8 bits a pixel the pattern also fills
    // the spare bits at a row's end. Those bits have to come back from a folder like the others.
    const size_t bytes = size_t(FrameRowBytes(film.bitsPerPixel, film.width)) * size_t(film.height);
    std::vector<FramePixels> frames(count, FramePixels(bytes));
    // Taking the remainder by 251, a prime, keeps neighbouring bytes different and stops the
    // pattern repeating every 256 bytes. Byte 0 is 0, 13, 26 and 39 in frames 0 to 3, so frames
    // that change places are noticed.
    for (size_t f = 0; f < count; ++f)
        for (size_t i = 0; i < bytes; ++i)
            frames[f][i] = uint8_t((i * 7 + f * 13) % 251);
    return frames;
}

// Builds the sounds that a table form can hold: VIDC alone for Wav1, ADPCM alone for Wav2, and
// seven sounds for Wav3. Tests rely on the Wav3 order, in which sound 1 is the ADPCM one and the
// last sound is number 6.
Soundtrack AllKinds(SoundTableForm form) {
    Soundtrack track;
    track.form = form;
    // 600 bytes of pcm16 make a whole number of samples whether they are read as one or two
    // channels of 16 bits.
    std::vector<uint8_t> pcm8(301), pcm16(2 * 4 * 75);
    for (size_t i = 0; i < pcm8.size(); ++i)
        pcm8[i] = uint8_t(i * 5);
    for (size_t i = 0; i < pcm16.size(); ++i)
        pcm16[i] = uint8_t(i * 11);
    // A sound is given either as samples for the writer to encode or as raw bytes to store, with
    // the other list left empty. The last number is the format word.
    if (form != SoundTableForm::Wav2) track.sounds.push_back({SoundKind::Vidc, 8000, Wave(500, 37), {}, 1});
    if (form != SoundTableForm::Wav1) track.sounds.push_back({SoundKind::Adpcm, 11025, Wave(333, 29), {}, 1});
    if (form == SoundTableForm::Wav3) {
        track.sounds.push_back({SoundKind::Pcm, 22050, Wave(99, 3), {}, 1});
        track.sounds.push_back({SoundKind::Pcm, 6000, {}, pcm8, 0});
        track.sounds.push_back({SoundKind::Pcm, 6000, {}, pcm8, 2});
        track.sounds.push_back({SoundKind::Pcm, 44100, {}, pcm16, 3});
        track.sounds.push_back({SoundKind::Pcm, 7000, {}, pcm16, 19});
    }
    // The empty middle list makes a record without events, so an event's place in the manifest's
    // flat list is not its record number. The last event names the last sound, which is 6 for Wav3
    // and 0 for the other two forms.
    track.frameEvents = {{{0, 0, 127, 0, 255}}, {}, {{uint16_t(track.sounds.size() - 1), -20, 50, 16000, 7}}};
    return track;
}

// Helpers that run the real program on files in the test's own directory. Save returns a full
// path, while RoundTrip, Manifest and SetManifest take a folder's bare name and put it through
// Path themselves.
class UnpackPackTest : public ProgramTest {
  protected:
    std::string Save(const std::string &name, const std::vector<uint8_t> &bytes) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a program is started on it. Binary mode keeps the bytes from being
        // translated.
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return Path(name);
    }
    // unpack then pack, both succeeding; the packed film's bytes.
    std::vector<uint8_t> RoundTrip(const std::string &film, const std::string &folder) {
        // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a
        // value. After a failed unpack the pack still runs, and its failure is reported too.
        RunResult r = RunProgram({"unpack", film, Path(folder)});
        EXPECT_EQ(r.status, 0) << r.err;
        r = RunProgram({"pack", Path(folder), "-o", Path(folder + "-packed.film")});
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadBytes(folder + "-packed.film");
    }
    // Reads the file afresh at each call, so a manifest held by a test does not follow later edits
    // on disk.
    json Manifest(const std::string &folder) {
        std::ifstream in(Path(folder + "/film.json"));
        return json::parse(in);
    }
    // The json type keeps its keys sorted, so the rewritten file may differ from the unpacked one
    // in key order and spacing as well as in the edited field. Pack has to go by the values alone.
    void SetManifest(const std::string &folder, const json &manifest) {
        std::ofstream(Path(folder + "/film.json")) << manifest.dump(1);
    }
};

// Unknown chunks (one with a tag that is no name, one of odd length), a
// padding byte that is not zero and bytes behind the last chunk.
std::vector<uint8_t> WithOddChunks(FilmDescription film, size_t frames) {
    // The film is a copy, so the caller's description does not gain these chunks. XTRA goes in
    // front and the other chunk at the back, and the caller relies on that order when it checks
    // the file names.
    film.extraChunks.insert(film.extraChunks.begin(), RawChunk{"XTRA", {1, 2, 3, 4, 5}});
    // The tag is the four bytes '/', '.', 0x01 and '.', none of them fit for a file name, which is
    // why the expected name has four underscores.
    film.extraChunks.push_back(RawChunk{std::string("/.\x01", 3) + ".", {9, 9, 9}});
    std::vector<uint8_t> bytes = WriteFilm(film, Frames(film, frames));
    // XTRA's five bytes of data are followed by three of padding.
    const ChunkRun run = LayOutChunks(bytes);
    // From the chunk's start, 8 bytes of header and 5 of data lead to the first padding byte, and
    // 1 more to the middle one. A packer that filled the padding with zeros would lose this 0xEE.
    bytes[size_t(run.chunks.at(*FirstChunk(run, format::MakeTag("XTRA"))).offset) + 8 + 5 + 1] = 0xEE;
    // Three bytes are too few for a chunk's 8-byte header, so they can only be a tail. The last
    // one is zero, so a tail trimmed of its zeros would not match.
    for (uint8_t b : {uint8_t{0xAB}, uint8_t{0xCD}, uint8_t{0x00}})
        bytes.push_back(b);
    return bytes;
}

// Each case goes through both programs and is compared as a whole file, so a value that the folder
// fails to carry shows up even if no check here names it.
TEST_F(UnpackPackTest, UntouchedFolderPacksToTheSameBytes) {
    struct Case {
        const char *name;
        int depth;
        // Counted apart from the depth, because a palette need not fill it: depth8_base16 has 16
        // words at 8 bits.
        size_t paletteWords;
        int32_t xShift, yShift;
        FrameRate rate;
        // Empty for a film without a soundtrack, which then skips the sound table checks.
        std::optional<SoundTableForm> sounds;
        bool oddChunks;
    };
    const Case cases[] = {
        {"depth1", 1, 2, 0, 0, {true, RateForm::Hundredths, 12, 1}, SoundTableForm::Wav1, false},
        {"depth4_doubled", 4, 16, 2, 0, {true, RateForm::PerSecond, 10, 1}, SoundTableForm::Wav2, true},
        {"depth8", 8, 256, 0, 2, {true, RateForm::Ratio, 1, 12}, SoundTableForm::Wav3, false},
        {"depth8_base16", 8, 16, 2, 2, {false, RateForm::PerSecond, 8, 1}, std::nullopt, true},
        {"depth16", 16, 256, 0, 0, {true, RateForm::PerSecond, 25, 1}, SoundTableForm::Wav3, true},
        {"depth32", 32, 256, 2, 1, {true, RateForm::PerSecond, 8, 1}, SoundTableForm::Wav1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FilmDescription film;
        // A width of 13 ends rows in the middle of a byte at 1 bit (13 bits) and at 4 bits (52
        // bits), so the packing of a row's last pixels is tested too.
        film.width = 13, film.height = 5, film.bitsPerPixel = c.depth;
        film.xShift = c.xShift, film.yShift = c.yShift, film.rate = c.rate;
        // The shift drops the product's top byte and leaves the low byte zero: entry 1 is
        // 0x01030507 shifted to 0x03050700.
        for (size_t i = 0; i < c.paletteWords; ++i)
            film.palette.push_back(uint32_t(i * 0x01030507u) << 8);
        film.bodyFlags = 0x0C;
        film.entryIndex1 = 1;
        // The soundtrack has to be in the description before the film is written below. Four
        // records are asked for and three are given events.
        if (c.sounds) AddSoundtrack(film, AllKinds(*c.sounds), 4);
        const std::vector<uint8_t> bytes =
            c.oddChunks ? WithOddChunks(film, 4) : WriteFilm(film, Frames(film, 4));
        const std::string path = Save(std::string(c.name) + ".film", bytes);
        EXPECT_EQ(RoundTrip(path, c.name), bytes);
        const json manifest = Manifest(c.name);
        if (c.sounds) {
            EXPECT_EQ(manifest["sound_table"]["form"], (*c.sounds == SoundTableForm::Wav1   ? "WAV1"
                                                        : *c.sounds == SoundTableForm::Wav2 ? "WAV2"
                                                                                            : "WAV3"));
        }
        if (c.oddChunks) {
            EXPECT_EQ(manifest["tail"], "chunks/tail.bin");
            // Unknown chunks are raw files; a tag of slashes and dots names no
            // folder: its file is chunks/NN-____.bin.
            std::vector<std::string> files;
            // Only chunks kept as raw files have a "file" field. They are gathered in manifest
            // order, so XTRA is expected first.
            for (const json &chunk : manifest["chunks"])
                if (chunk.contains("file")) {
                    files.push_back(chunk["file"]);
                    // If the slash of the second tag reached the name, the path would lead into
                    // another folder and no regular file would be found there.
                    EXPECT_TRUE(
                        std::filesystem::is_regular_file(Path(std::string(c.name) + "/" + files.back())));
                }
            // An ASSERT, because the next two lines index the list.
            ASSERT_EQ(files.size(), 2u) << manifest["chunks"].dump();
            EXPECT_TRUE(files[0].ends_with("-XTRA.bin")) << files[0];
            EXPECT_TRUE(files[1].ends_with("-____.bin")) << files[1];
        }
    }
}

// A "WAV3" entry whose format word is an offset (20 or more) plays as 8-bit
// mono PCM: it comes back whole, and an edit to its sound is encoded so.
TEST_F(UnpackPackTest, SoundsWhoseFormatIsAnOffsetComeBackAsTheyPlay) {
    FilmDescription film;
    film.width = 4, film.height = 2;
    Soundtrack track;
    std::vector<uint8_t> bytes8(64);
    for (size_t i = 0; i < bytes8.size(); ++i)
        bytes8[i] = uint8_t(i * 3);
    // Written with format 0 and patched below, once the film's bytes and chunk positions are
    // known.
    track.sounds.push_back({SoundKind::Pcm, 8000, {}, bytes8, 0});
    AddSoundtrack(film, track, 1);
    std::vector<uint8_t> bytes = WriteFilm(film, Frames(film, 1));
    const ChunkRun run = LayOutChunks(bytes);
    // The format word of entry 0: "SOUN" data, the table chunk's header, the count.
    const size_t format = size_t(run.chunks.at(*FirstChunk(run, format::kTagSoun)).offset) + 8 + 8 + 4 + 12;
    // One byte is enough: the word was written as 0 and its low byte comes first, so it now reads
    // as 24, as the manifest check below confirms.
    bytes[format] = 24;
    const std::string path = Save("offset.film", bytes);
    EXPECT_EQ(RoundTrip(path, "offset"), bytes);
    const json manifest = Manifest("offset");
    EXPECT_EQ(manifest["sound_table"]["sounds"][0]["format"], 24);
    EXPECT_EQ(manifest["sound_table"]["sounds"][0]["bits_per_sample"], 8);

    Audio audio = cli::ReadWav(Path("offset/sounds/00.wav"));
    // The 64 bytes give 64 samples only when each byte is one mono sample. Read as 16-bit they
    // would give 32.
    ASSERT_EQ(audio.samples.size(), 64u);
    // Not a multiple of 256, so an 8-bit sample cannot hold it exactly, and the decoded value
    // shows which width the packer chose.
    audio.samples[5] = int16_t(-20000);
    cli::WriteWav(Path("offset/sounds/00.wav"), audio);
    const RunResult r = RunProgram({"pack", Path("offset"), "-o", Path("offset-edited.film")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> edited = ReadBytes("offset-edited.film");
    // Decoded from the packed film and not from the WAV file, so the check covers what was really
    // encoded.
    SoundLibrary library = FilmSoundLibrary(edited);
    const Audio got = SoundAudio(*library[0]);
    ASSERT_EQ(got.samples.size(), 64u);
    // -20000 in the top byte of an 8-bit sample: -78 * 256.
    EXPECT_EQ(got.samples[5], -78 * 256);
    // The neighbour must keep its value: byte 6 is 18, and (18 - 128) * 256 is -28160.
    EXPECT_EQ(got.samples[6], int16_t((int(bytes8[6]) - 128) * 256));
}

// A frame whose code stream is damaged keeps it: the folder says so, and
// packing does not repair it.
TEST_F(UnpackPackTest, DamagedFramesKeepTheirStream) {
    FilmDescription film;
    film.width = 6, film.height = 3;
    std::vector<uint8_t> bytes = WriteFilm(film, Frames(film, 3));
    const ChunkRun run = LayOutChunks(bytes);
    const LaidChunk &body = run.chunks[*FirstChunk(run, format::kTagZolf)];
    const BodyLayout layout = LayOutBody(body.data);
    // Frame offsets count from the body chunk's data, so the chunk's own offset and its 8-byte
    // header are added to reach a place in the file.
    const size_t frame1 = size_t(body.offset) + 8 + layout.frames[1].offset;
    // The stream's first four bytes are left alone and the rest overwritten in place. No length or
    // offset changes, so the other frames stay where they were.
    for (size_t at = frame1 + 4; at < frame1 + layout.frames[1].length; ++at)
        bytes[at] = 0xFF;
    const std::string path = Save("damaged.film", bytes);
    EXPECT_EQ(RoundTrip(path, "damaged"), bytes);
    const json manifest = Manifest("damaged");
    // The mark has to be on the frame that was broken and not on the film as a whole, so frame 0
    // is checked for its absence.
    EXPECT_TRUE(manifest["frames"][1].contains("damaged")) << manifest["frames"].dump();
    EXPECT_FALSE(manifest["frames"][0].contains("damaged"));
}

// Every film of the fuzz corpora that the library loads comes back whole
// (through the code the program runs, in this process: the corpora are large).
TEST_F(UnpackPackTest, EveryLoadableCorpusFilmComesBackWhole) {
    // Counts the films really tried. It also numbers the folders, so that no two films share one.
    size_t loadable = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(VORNFILM_FUZZ_CORPUS)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        const Film film(bytes.data(), uint32_t(bytes.size()));
        // loaded() is asked first, because the header is read through the film only once it has
        // loaded. Corpus files that do not load, or that have no frames, are passed over and not
        // counted.
        if (!film.loaded() || film->frameCount < 1) continue;
        ++loadable;
        SCOPED_TRACE(entry.path().string());
        const std::string name = "corpus" + std::to_string(loadable);
        // An InputError is recorded as a failure of this film and the loop goes on, so one run
        // reports every film that fails this way.
        try {
            UnpackFilm(entry.path().string(), Path(name));
            PackFilm(Path(name), Path(name + ".film"));
        } catch (const InputError &e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(ReadBytes(name + ".film"), bytes);
        // Removed film by film to keep disk use down, as the corpora are large.
        std::filesystem::remove_all(Path(name));
    }
    // Without this, an empty corpus or one in which nothing loads would pass.
    EXPECT_GT(loadable, 0u);
}

// Starts each test with a four-frame film, its bytes in original_, already unpacked into folder
// "d". A test edits "d", packs it and compares the result with original_. Path and Edit are public
// because the table of bad folders calls them through a reference to this class, which protected
// access would not allow.
class UnpackEditTest : public UnpackPackTest {
  public:
    using ProgramTest::Path;
    // Reads, changes and writes back the manifest in one step, so the callback need only touch the
    // field it is about.
    void Edit(const std::function<void(json &)> &change) {
        json manifest = Manifest("d");
        change(manifest);
        SetManifest("d", manifest);
    }

  protected:
    void SetUp() override {
        // The base goes first, since Save and Path below work in the place it prepares.
        UnpackPackTest::SetUp();
        film_.width = 9, film_.height = 4;
        AddSoundtrack(film_, AllKinds(SoundTableForm::Wav3), 4);
        original_ = WriteFilm(film_, Frames(film_, 4));
        const RunResult r = RunProgram({"unpack", Save("film.film", original_), Path("d")});
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a folder
        // that was not unpacked.
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::vector<uint8_t> Pack(const std::vector<std::string> &extra = {}) {
        // The -y is there because a test may pack to out.film more than once, as the true-colour
        // test does.
        std::vector<std::string> args = {"pack", Path("d"), "-o", Path("out.film"), "-y"};
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult r = RunProgram(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadBytes("out.film");
    }
    // The data of the first chunk with a tag.
    static std::vector<uint8_t> ChunkData(const std::vector<uint8_t> &file, uint32_t tag) {
        // The tag must be in the file, since the result of FirstChunk is used without a check. The
        // data is returned as a copy, because the run ends with this function.
        const ChunkRun run = LayOutChunks(file);
        const auto &data = run.chunks.at(*FirstChunk(run, tag)).data;
        return {data.begin(), data.end()};
    }
    // Gives the encoded bytes of each frame in film order. Comparing these and not the decoded
    // pictures also catches a frame that was needlessly encoded again to the same picture.
    static std::vector<std::vector<uint8_t>> Streams(const std::vector<uint8_t> &file) {
        const std::vector<uint8_t> body = ChunkData(file, format::kTagZolf);
        std::vector<std::vector<uint8_t>> streams;
        // The loop binds directly to a member of the returned layout, which keeps that temporary
        // alive until the loop ends.
        for (const BodyLayout::Frame &f : LayOutBody(body).frames)
            streams.emplace_back(body.begin() + f.offset, body.begin() + f.offset + f.length);
        return streams;
    }
    FilmDescription film_;
    std::vector<uint8_t> original_;
};

TEST_F(UnpackEditTest, AnEditedFrameChangesThatFrameAlone) {
    PngIndices png = ReadPngIndices(Path("d/frames/0002.png"));
    ASSERT_TRUE(png.indexed);
    // Flipping bits, unlike storing a fixed index, is sure to change the pixel whatever it was.
    png.indices[5] = uint8_t(png.indices[5] ^ 0x81);
    // The palette is written back with the indices, so the picture stays indexed and is not
    // matched by colour.
    WriteIndexedPng(Path("d/frames/0002.png"), png.width, png.height, png.indices, png.palette);
    const std::vector<uint8_t> packed = Pack();
    const auto before = Streams(original_), after = Streams(packed);
    ASSERT_EQ(after.size(), 4u);
    // Frame 3 counts as much as 0 and 1: a change in frame 2 must not reach the stream of the
    // frame after it.
    for (size_t f : {0u, 1u, 3u})
        EXPECT_EQ(after[f], before[f]) << "frame " << f;
    EXPECT_NE(after[2], before[2]);
    // The body chunk is left out because it holds the edited frame. The chunks named here must be
    // equal to the byte.
    for (uint32_t tag : {format::kTagSoun, format::kTagDir1, format::kTagPale, format::kTagRate})
        EXPECT_EQ(ChunkData(packed, tag), ChunkData(original_, tag));
    // The library decodes the edited frame to the picture's indices.
    Film film(packed.data(), uint32_t(packed.size()));
    ASSERT_TRUE(film.loaded());
    EXPECT_EQ(BitmapValues(*film.Frame(2), 8, 9, 4), png.indices);
}

TEST_F(UnpackEditTest, AnEditedSoundChangesThatSoundAlone) {
    Audio audio = cli::ReadWav(Path("d/sounds/01.wav"));
    // The original wave is near -9710 at sample 10, so adding 3000 stays far from the limits of 16
    // bits.
    audio.samples[10] = int16_t(audio.samples[10] + 3000);
    cli::WriteWav(Path("d/sounds/01.wav"), audio);
    const std::vector<uint8_t> packed = Pack();
    EXPECT_EQ(Streams(packed), Streams(original_));
    EXPECT_EQ(ChunkData(packed, format::kTagDir1), ChunkData(original_, format::kTagDir1));
    // The ADPCM sound is encoded again in its place (same number of codes);
    // the table's other bytes stand.
    const std::vector<uint8_t> before = ChunkData(original_, format::kTagSoun),
                               after = ChunkData(packed, format::kTagSoun);
    // Equal sizes let the loop below compare byte by byte, and show that no later sound has moved.
    ASSERT_EQ(after.size(), before.size());
    const SoundTableLayout layout = LayOutSoundTable(before);
    const SoundTableLayout::Entry &e = layout.entries[1];
    // An entry's dataOffset counts from behind this header, so 8 is added before it is compared
    // with a position in the "SOUN" data.
    const size_t tableStart = 8; // inside "SOUN": the table chunk's header
    size_t outside = 0, inside = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const bool ofSound1 = i >= tableStart + e.dataOffset && i < tableStart + e.dataOffset + e.sourceBytes;
        (ofSound1 ? inside : outside) += before[i] != after[i];
    }
    EXPECT_EQ(outside, 0u);
    // Shows that the edit was taken up at all: an unchanged table would pass the check on the
    // outside bytes.
    EXPECT_GT(inside, 0u);
    SoundLibrary library = FilmSoundLibrary(packed);
    // The margin of 1200 below is well under the edit of 3000, so the old sound would fail it.
    const Audio decoded = SoundAudio(*library[1]);
    // ADPCM is lossy: the edit shows, near enough, where it was made.
    EXPECT_NEAR(decoded.samples[10], audio.samples[10], 1200);
    // Every sound but number 1, the edited one.
    for (int32_t i : {0, 2, 3, 4, 5, 6}) {
        SoundLibrary was = FilmSoundLibrary(original_);
        EXPECT_EQ(SoundAudio(*library[i]).samples, SoundAudio(*was[i]).samples) << "sound " << i;
    }
}

TEST_F(UnpackEditTest, AnEditedEventChangesThatEventAlone) {
    json manifest = Manifest("d");
    // Entry 1 of the flat list is the event in record 2, as record 1 has none. That is why the
    // check at the end looks at records[2].
    manifest["events"]["list"][1]["volume_code"] = 300;
    SetManifest("d", manifest);
    const std::vector<uint8_t> packed = Pack();
    // The loop indexes both files by the same position, so they must be of one length.
    ASSERT_EQ(packed.size(), original_.size());
    std::vector<size_t> differ;
    for (size_t i = 0; i < packed.size(); ++i)
        if (packed[i] != original_[i]) differ.push_back(i);
    // Only the low byte of that event's volume word: 306 (0x132) became 300 (0x12c).
    ASSERT_EQ(differ.size(), 1u);
    const std::vector<uint8_t> events = ChunkData(packed, format::kTagDir1);
    const EventLayout layout = LayOutEvents(events);
    ASSERT_TRUE(layout.clean);
    EXPECT_EQ(layout.records[2].events[0].volumeCode, 300);
}

// The pictures and sounds hold exactly what the library decodes: indices at
// 1, 4 and 8 bits, words at 16 and 32, samples of every kind.
TEST_F(UnpackPackTest, PicturesAndSoundsHoldWhatTheLibraryDecodes) {
    for (int depth : {1, 4, 8, 16, 32}) {
        SCOPED_TRACE(depth);
        FilmDescription film;
        film.width = 11, film.height = 3, film.bitsPerPixel = depth;
        // Gives the 4-bit film 16 distinct colours, from 0 up to 0xF1E2D000 for entry 15, so a
        // picture with its palette out of order does not match.
        if (depth == 4)
            for (uint32_t i = 0; i < 16; ++i)
                film.palette.push_back(i * 0x10203000u);
        AddSoundtrack(film, AllKinds(SoundTableForm::Wav3), 3);
        const std::vector<uint8_t> bytes = WriteFilm(film, Frames(film, 3));
        const std::string name = "depth" + std::to_string(depth);
        ASSERT_EQ(RunProgram({"unpack", Save(name + ".film", bytes), Path(name)}).status, 0);
        Film loaded(bytes.data(), uint32_t(bytes.size()));
        const std::vector<Rgb3> palette =
            depth <= 8 ? PaletteColours(loaded->filmPalette) : std::vector<Rgb3>{};
        for (int32_t f = 0; f < 2; ++f) {
            const std::vector<uint8_t> want = BitmapValues(*loaded.Frame(f), depth, 11, 3);
            const std::string png = Path(name + "/frames/000" + std::to_string(f) + ".png");
            // Up to 8 bits the picture must hold the indices themselves and the film's palette.
            // Comparing colours alone would miss two entries of the same colour being swapped.
            if (depth <= 8) {
                const PngIndices got = ReadPngIndices(png);
                ASSERT_TRUE(got.indexed);
                EXPECT_EQ(got.indices, want);
                EXPECT_EQ(got.palette, palette);
            } else {
                // Deeper films have no palette to index, so the picture's RGBA is turned back into
                // words and compared with the library's.
                const Image got = ReadPng(png);
                EXPECT_EQ(RgbaToWords(got.rgba, depth), want);
            }
        }
        SoundLibrary library = FilmSoundLibrary(bytes);
        for (int32_t i = 0; i < library.size(); ++i) {
            const Audio want = SoundAudio(*library[i]);
            // One digit after the 0 is enough, as the soundtrack has seven sounds.
            const Audio got = cli::ReadWav(Path(name + "/sounds/0" + std::to_string(i) + ".wav"));
            EXPECT_EQ(got.samples, want.samples) << "sound " << i;
            EXPECT_EQ(got.channels, want.channels) << "sound " << i;
            EXPECT_EQ(got.rate, want.rate) << "sound " << i;
        }
    }
}

// An edited picture at any depth is encoded so that the library decodes the
// values it holds: indices packed in the film's order, words from RGBA.
TEST_F(UnpackPackTest, EditedPicturesDecodeToTheirValuesAtEveryDepth) {
    for (int depth : {1, 4, 8, 16, 32}) {
        SCOPED_TRACE(depth);
        FilmDescription film;
        film.width = 13, film.height = 3, film.bitsPerPixel = depth;
        const std::vector<uint8_t> bytes = WriteFilm(film, Frames(film, 2));
        const std::string name = "edit" + std::to_string(depth);
        ASSERT_EQ(RunProgram({"unpack", Save(name + ".film", bytes), Path(name)}).status, 0);
        const std::string png = Path(name + "/frames/0001.png");
        std::vector<uint8_t> want;
        // Flipping the lowest bit keeps an index within the palette even at 1 bit, where it turns
        // 0 into 1 and 1 into 0.
        if (depth <= 8) {
            PngIndices picture = ReadPngIndices(png);
            // The last pixel of the first row, and the first of the second.
            picture.indices[12] = uint8_t(picture.indices[12] ^ 1);
            picture.indices[13] = uint8_t(picture.indices[13] ^ 1);
            WriteIndexedPng(png, 13, 3, picture.indices, picture.palette);
            want = picture.indices;
        } else {
            Image picture = ReadPng(png);
            // Changes each byte, alpha included: b * 3 + 1 never equals b modulo 256, since 2 * b
            // + 1 is odd. A byte of 255 becomes 766, which is stored as 254.
            for (uint8_t &b : picture.rgba)
                b = uint8_t(b * 3 + 1);
            WriteRgbaPng(png, 13, 3, picture.rgba);
            // The words are compared and not the RGBA, because at 16 bits a pixel's four bytes can
            // hold more than its word does.
            want = RgbaToWords(picture.rgba, depth);
        }
        const RunResult r = RunProgram({"pack", Path(name), "-o", Path(name + "-packed.film")});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<uint8_t> packed = ReadBytes(name + "-packed.film");
        Film loaded(packed.data(), uint32_t(packed.size()));
        ASSERT_TRUE(loaded.loaded());
        EXPECT_EQ(BitmapValues(*loaded.Frame(1), depth, 13, 3), want);
        // Frame 0 was not edited and must decode as it did in the film before unpacking.
        Film was(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(BitmapValues(*loaded.Frame(0), depth, 13, 3), BitmapValues(*was.Frame(0), depth, 13, 3));
    }
}

// Every word survives the RGBA form, top bits included.
TEST(FrameValues, WordsSurviveTheirPictures) {
    for (int depth : {16, 32}) {
        std::vector<uint8_t> words;
        // The multiplier is odd, so the low 16 bits take each of their 65536 values once in the
        // first 65536 steps, and 70000 steps cover every 16-bit word. At 32 bits the words are a
        // scattered sample.
        for (uint32_t i = 0; i < 70000; ++i)
            for (int b = 0; b < depth / 8; ++b)
                words.push_back(uint8_t((i * 2654435761u) >> (8 * b)));
        EXPECT_EQ(RgbaToWords(WordsToRgba(words, depth), depth), words) << depth;
    }
}

// A picture saved in true colour is taken by its colours; one outside the
// palette takes the nearest entry with --quantise.
TEST_F(UnpackEditTest, TrueColourPicturesMapToThePalette) {
    Film was(original_.data(), uint32_t(original_.size()));
    const std::vector<Rgb3> palette = PaletteColours(was->filmPalette);
    Image image = ReadPng(Path("d/frames/0001.png"));
    // The image holds colours without indices, so this replaces the indexed picture with a
    // true-colour one of the same look.
    WritePng(Path("d/frames/0001.png"), image);
    // Unchanged colours, no palette in the file: the same film.
    EXPECT_EQ(Pack(), original_);
    // Pixel (2, 1) a step off entry 77's colour.
    const Rgb3 near = palette[77];
    // Four bytes a pixel and nine pixels a row put pixel (2, 1) at byte 4 * 11 = 44.
    uint8_t *pixel = &image.rgba[4 * (9 * 1 + 2)];
    pixel[0] = near[0], pixel[1] = near[1], pixel[2] = uint8_t(near[2] ^ 1);
    WritePng(Path("d/frames/0001.png"), image);
    // Without the option the picture must be refused, and the message must give the pixel's column
    // and row. The output has its own name, so out.film is not touched.
    const RunResult refused = RunProgram({"pack", Path("d"), "-o", Path("q.film")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("d/frames/0001.png: pixel (2, 1) is"), std::string::npos) << refused.err;
    const std::vector<uint8_t> packed = Pack({"--quantise"});
    Film film(packed.data(), uint32_t(packed.size()));
    ASSERT_TRUE(film.loaded());
    const std::vector<uint8_t> values = BitmapValues(*film.Frame(1), 8, 9, 4);
    // Starts from the frame as it was, since only the one pixel may differ.
    std::vector<uint8_t> want = BitmapValues(*was.Frame(1), 8, 9, 4);
    // The nearest colour: entry 77's own (or the first entry of that colour).
    size_t first = 0;
    // Sure to stop, at entry 77 at the latest, because the colour was copied from there.
    while (palette[first] != near)
        ++first;
    want[9 * 1 + 2] = uint8_t(first);
    EXPECT_EQ(values, want);
}

TEST_F(UnpackEditTest, BadFoldersNameTheFileAndFieldAndWriteNoFilm) {
    struct Case {
        // Takes the fixture as an argument, so the functions in the table capture nothing and can
        // be run on the folder once it has been unpacked afresh.
        const char *name;
        std::function<void(UnpackEditTest &)> damage;
        std::string error;
    };
    // Several cases sit just past a limit: sound 7 where the numbers run from 0 to 6, frame 4
    // where they run to 3, and pan 128 where the highest is 127.
    const Case cases[] = {
        {"missing manifest", [](UnpackEditTest &t) { std::filesystem::remove(t.Path("d/film.json")); },
         "d/film.json: missing"},
        {"missing frame", [](UnpackEditTest &t) { std::filesystem::remove(t.Path("d/frames/0002.png")); },
         "film.json: field frames[2].file: missing ("},
        {"picture of another size",
         [](UnpackEditTest &t) {
             // The 32 indices fill 8 x 4 exactly, so the picture is sound in itself and only its
             // size disagrees with the film.
             WriteIndexedPng(t.Path("d/frames/0001.png"), 8, 4, std::vector<uint8_t>(32, 0),
                             std::vector<Rgb3>(256, Rgb3{0, 0, 0}));
         },
         "d/frames/0001.png: 8 x 4 pixels, but the film's frames are 9 x 4"},
        {"colour outside the palette",
         [](UnpackEditTest &t) {
             Image image = ReadPng(t.Path("d/frames/0003.png"));
             // Pixel 10 in rows of nine is column 1 of row 1, and 1, 2, 200 is the #0102c8 in the
             // expected message.
             image.rgba[4 * 10 + 0] = 1, image.rgba[4 * 10 + 1] = 2, image.rgba[4 * 10 + 2] = 200;
             WritePng(t.Path("d/frames/0003.png"), image);
         },
         "d/frames/0003.png: pixel (1, 1) is #0102c8, not a colour of the film's palette"},
        {"depth code", [](UnpackEditTest &t) { t.Edit([](json &m) { m["palette"]["depth_code"] = 1; }); },
         "film.json: field palette.depth_code: 1 is not a depth code"},
        {"event names no sound",
         [](UnpackEditTest &t) { t.Edit([](json &m) { m["events"]["list"][0]["sound"] = 7; }); },
         "film.json: field events.list[0].sound: the film has no sound 7 (it has 7)"},
        {"event past the records",
         [](UnpackEditTest &t) { t.Edit([](json &m) { m["events"]["list"][0]["frame"] = 4; }); },
         "film.json: field events.list[0].frame: must be a whole number from 0 to 3, not 4"},
        {"pan out of range",
         [](UnpackEditTest &t) { t.Edit([](json &m) { m["events"]["list"][0]["pan"] = 128; }); },
         "film.json: field events.list[0].pan: must be a whole number from -128 to 127, not 128"},
        {"format version", [](UnpackEditTest &t) { t.Edit([](json &m) { m["format"] = 2; }); },
         "film.json: field format: version 2, but this program reads version 1"},
        {"file outside the folder",
         [](UnpackEditTest &t) { t.Edit([](json &m) { m["frames"][0]["file"] = "../film.film"; }); },
         "film.json: field frames[0].file: \"../film.film\" is not a file in the folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new folder from the film.film that SetUp saved, so the damage of one
        // case cannot hide or cause the error of the next.
        std::filesystem::remove_all(Path("d"));
        ASSERT_EQ(RunProgram({"unpack", Path("film.film"), Path("d")}).status, 0);
        c.damage(*this);
        const RunResult r = RunProgram({"pack", Path("d"), "-o", Path("bad.film")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        // A single line break means a single message, with no second error following from the
        // first.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(std::filesystem::exists(Path("bad.film")));
    }
}

} // namespace
} // namespace vornfilm::test
