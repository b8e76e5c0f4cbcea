// vornfilm unpack: a film as a folder of a manifest, pictures, sounds and
// raw chunks (see film_folder.hpp).
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include <vornfilm/film_check.hpp>
#include <vornfilm/film_format.hpp>
#include <vornfilm/vornfilm.hpp>

#include "folder/film_folder.hpp"
#include "folder/film_sound_library.hpp"
#include "folder/frame_values.hpp"
#include "formats/png_file.hpp"
#include "formats/wav_file.hpp"
#include "host/film_layout.hpp"
#include "host/film_summary.hpp"
#include "host/media_error.hpp"
#include "render/loaded_film.hpp"
#include "system/file_path.hpp"
#include "system/output_file.hpp"

namespace vornfilm::cli {
namespace {

using nlohmann::ordered_json;
using namespace format;

// The pattern must hold exactly one conversion, for a size_t (%zu); snprintf cuts the result at 63
// characters.
std::string Numbered(const char *pattern, size_t number) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, number);
    return name;
}

// A tag as a file name may hold it: letters and digits as they are, anything else '_'.
std::string TagForName(uint32_t tag) {
    std::string text = TagTextOf(tag).c_str();
    // A tag with a zero byte ends early as a C string, so the padding brings the name back to four
    // characters.
    text.resize(4, '_');
    for (char &c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
    return text;
}

// The tag as JSON: the four characters when printable, else "0x" and its word.
ordered_json TagJson(uint32_t tag) {
    const TagText text = TagTextOf(tag);
    // A byte of 0x80 or more fails one of the two tests whether char is signed or not, so it too
    // leads to the hex form.
    for (int i = 0; i < 4; ++i)
        if (text.text[i] < 0x20 || text.text[i] > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x", tag);
            return hex;
        }
    return text.c_str();
}

std::string WordHex(uint32_t word) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", word);
    return hex;
}

// Writes files by names relative to one folder, which the constructor makes if needed. Failures
// are thrown as InputError. UnpackFilm calls Sub for a subfolder before it writes any file into
// it.
class FolderWriter {
  public:
    explicit FolderWriter(std::string folder) : folder_(std::move(folder)) { MakeFolder(folder_); }

    std::string Path(const std::string &name) const { return (FilePath(folder_) / FilePath(name)).string(); }

    void MakeFolder(const std::string &path) const {
        std::error_code error;
        // An existing folder returns here, because create_directories reports false for one and
        // would look like a failure below.
        if (std::filesystem::is_directory(FilePath(path), error)) return;
        if (!std::filesystem::create_directories(FilePath(path), error) || error)
            throw InputError("cannot make the folder " + path + ": " +
                             (error ? error.message() : std::string("it exists and is not a folder")));
    }
    void Sub(const std::string &name) const { MakeFolder(Path(name)); }

    void Bytes(const std::string &name, std::span<const uint8_t> bytes) const {
        OutputFile out(Path(name));
        FILE *file = OpenFile(out.TempPath(), "wb");
        if (!file) throw InputError(WriteFailure(out.FinalPath(), errno));
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // errno is copied before fclose, which may overwrite the reason for a failed write.
        const int error = errno;
        // fclose stands first in the test so that the file is closed even after a short write. Its
        // own result counts as well, since buffered bytes may reach the disk only then. Commit is
        // reached only when both succeeded.
        if (std::fclose(file) != 0 || !written) throw InputError(WriteFailure(out.FinalPath(), error));
        out.Commit();
    }

  private:
    std::string folder_;
};

// Takes data of any length: up to three whole words get names and the rest goes to "extra" as hex.
// With 10 bytes, "form" and "value" are set, the loop stops at 8 and "extra" holds the last 2
// bytes.
ordered_json RateJson(std::span<const uint8_t> data) {
    ordered_json j;
    const char *names[] = {"form", "value", "divisor"};
    size_t at = 0;
    for (; at / 4 < 3 && at + 4 <= data.size(); at += 4)
        j[names[at / 4]] = LoadLE32(data.data() + at);
    j["extra"] = Hex(data.subspan(at));
    return j;
}

// Call this only on data that PaletteWhole accepts, since nothing here checks the length before
// reading. kPaleHeaderWords must not exceed the seven names.
ordered_json PaletteJson(std::span<const uint8_t> data) {
    ordered_json j;
    const char *names[] = {"entry_index0", "entry_index1", "flags",  "depth_code",
                           "x_shift_sub",  "x_shift_add",  "y_shift"};
    for (uint32_t i = 0; i < kPaleHeaderWords; ++i)
        j[names[i]] = LoadLE32(data.data() + 4 * i);
    const uint32_t count =
        PaletteWordCount(LoadLE32(data.data() + kPaleDepthCode), LoadLE32(data.data() + kPaleFlags));
    ordered_json words = ordered_json::array();
    for (uint32_t i = 0; i < count; ++i)
        words.push_back(WordHex(LoadLE32(data.data() + kPaleWords + 4 * i)));
    j["words"] = std::move(words);
    j["extra"] = Hex(data.subspan(kPaleWords + 4 * size_t(count)));
    return j;
}

// "PALE" data that holds its header and every palette word its depth asks for.
bool PaletteWhole(std::span<const uint8_t> data) {
    // This test comes first because the reads below need the header, and it keeps the later
    // subtraction from wrapping below zero.
    if (data.size() < kPaleWords) return false;
    const uint32_t depth = LoadLE32(data.data() + kPaleDepthCode);
    // The depth code is checked before it is used to count words, and the byte count is worked out
    // in 64 bits so that it cannot overflow.
    return ValidDepthCode(depth) &&
           data.size() - kPaleWords >=
               4 * uint64_t(PaletteWordCount(depth, LoadLE32(data.data() + kPaleFlags)));
}

} // namespace

// Loads the film, decides which chunks can be shown as manifest fields and writes the others raw,
// then writes frames, sounds, the untouched film and the manifest. The manifest is built up along
// the way but written last, so a run that throws does not reach it. Failures leave as exceptions;
// the counts returned cover raw chunks, frames and sounds.
UnpackCounts UnpackFilm(const std::string &filmPath, const std::string &folder) {
    NoteInput(filmPath);
    const std::vector<uint8_t> file = ReadFileBytes(filmPath);
    const FilmSummary summary = SummariseFilm(file, true);
    if (!summary.loadable) throw InputError(filmPath + ": " + summary.refusal);
    Film film(file.data(), uint32_t(file.size()));
    if (!film.loaded()) throw InputError(filmPath + ": the library does not load it");
    const VornFilm &record = *film;
    const int bpp = record.bitsPerPixel;
    const ChunkRun run = LayOutChunks(file);

    // The folder is made only now, after the film has loaded, so a refused film leaves no new
    // folder behind.
    FolderWriter out(folder);
    UnpackCounts counts;
    // An ordered_json keeps its keys in the order they are added, so the order of the assignments
    // below is the order in the file.
    ordered_json manifest;
    manifest["format"] = kManifestFormat;
    manifest["original"] = "original.film";
    manifest["film"] = {{"frame_count", record.frameCount},
                        {"pixel_width", record.frameWidth},
                        {"pixel_height", record.frameHeight},
                        {"display_width", record.frameDisplayWidth},
                        {"display_height", record.frameDisplayHeight},
                        {"bits_per_pixel", bpp},
                        {"frame_period_ms", record.framePeriod}};

    // Which chunks are shown as fields: the first of each tag the library
    // reads, when its fields are whole and agree with what the library made.
    const std::optional<size_t> rate = FirstChunk(run, kTagRate), pale = FirstChunk(run, kTagPale),
                                body = FirstChunk(run, kTagZolf), soun = FirstChunk(run, kTagSoun),
                                dir1 = FirstChunk(run, kTagDir1);
    BodyLayout bodyLayout;
    bool bodyPart = false;
    if (body) {
        bodyLayout = LayOutBody(run.chunks[*body].data);
        // The body counts as fields only if the layout found here has as many frames as the
        // library's record, each at the same offset. One mismatch ends the loop and the chunk is
        // written raw instead.
        bodyPart = bodyLayout.framesApart && bodyLayout.frames.size() == size_t(record.frameCount);
        for (size_t i = 0; bodyPart && i < bodyLayout.frames.size(); ++i)
            bodyPart = bodyLayout.frames[i].offset == uint32_t(record.frames[i].frameOffset);
    }
    SoundTableLayout table;
    SoundLibrary library = FilmSoundLibrary(file);
    bool soundPart = false;
    if (soun) {
        table = LayOutSoundTable(run.chunks[*soun].data);
        // A negative library count is treated as 0. Equal counts are what later let one index
        // serve both the table entries and the library's sounds.
        soundPart = table.present && int32_t(table.entries.size()) == std::max(library->soundCount, 0);
    }
    EventLayout events;
    if (dir1) events = LayOutEvents(run.chunks[*dir1].data);

    ordered_json chunks = ordered_json::array();
    for (size_t i = 0; i < run.chunks.size(); ++i) {
        const LaidChunk &chunk = run.chunks[i];
        ordered_json entry;
        entry["tag"] = TagJson(chunk.tag);
        entry["size"] = chunk.dataSize;
        // An empty optional equals no index, so a tag the film lacks never matches. Later chunks
        // with the same tag do not match either and fall through to the raw branch.
        if (i == rate) {
            entry["part"] = "rate";
            manifest["rate"] = RateJson(chunk.data);
        } else if (i == pale && PaletteWhole(chunk.data)) {
            entry["part"] = "palette";
            manifest["palette"] = PaletteJson(chunk.data);
        } else if (i == body && bodyPart) {
            entry["part"] = "body";
        } else if (i == soun && soundPart) {
            entry["part"] = "sounds";
        } else if (i == dir1 && events.clean) {
            entry["part"] = "events";
        } else {
            if (counts.rawChunks == 0) out.Sub("chunks");
            // The number is the chunk's position among all chunks, not among the raw ones. Two
            // chunks with one tag therefore get different names, and the numbers may have gaps.
            const std::string name = Numbered("chunks/%02zu-", i) + TagForName(chunk.tag) + ".bin";
            out.Bytes(name, chunk.data);
            entry["file"] = name;
            ++counts.rawChunks;
        }
        // Plain padding is zeros up to the next multiple of four: 3 bytes for a size of 5, none
        // for 8. The length is compared too, so padding of another length is recorded even when it
        // is all zeros.
        const bool plainPad =
            chunk.padBytes == (4 - chunk.dataSize % 4) % 4 &&
            std::all_of(chunk.pad.begin(), chunk.pad.end(), [](uint8_t b) { return b == 0; });
        if (!plainPad) entry["pad"] = Hex(chunk.pad);
        chunks.push_back(std::move(entry));
    }
    manifest["chunks"] = std::move(chunks);
    if (!run.tail.empty()) {
        if (counts.rawChunks == 0) out.Sub("chunks");
        out.Bytes("chunks/tail.bin", run.tail);
        manifest["tail"] = "chunks/tail.bin";
    }

    // Frames, each as the library decodes it.
    out.Sub("frames");
    if (bodyPart) {
        const std::span<const uint8_t> data = run.chunks[*body].data;
        manifest["body"] = {{"first_frame_offset", bodyLayout.firstFrameOffset},
                            {"source_width", LoadLE32Signed(data.data() + kBodySourceWidth)},
                            {"source_height", LoadLE32Signed(data.data() + kBodySourceHeight)},
                            {"body_flags", LoadLE32(data.data() + kBodyFlags)}};
    }
    const std::vector<Rgb3> colours = bpp <= 8 ? PaletteColours(record.filmPalette) : std::vector<Rgb3>{};
    std::vector<std::string> damage(size_t(record.frameCount));
    // Fault numbers are checked against the frame count before they index the list. If a frame has
    // several faults, the last one's reason stays. The list is complete before the threads start
    // and is only read after that.
    for (const FrameFault &fault : summary.damagedFrames)
        if (fault.frame >= 0 && fault.frame < record.frameCount) damage[size_t(fault.frame)] = fault.reason;
    // Frames are drawn and written on several threads, each with a film
    // record of its own (a record is one thread's at a time).
    std::vector<ordered_json> entries(size_t(record.frameCount));
    const bool pictured = FramePictured(record.frameWidth, record.frameHeight);
    // Draws with the caller's own record and takes sizes and lengths from the shared one. Each
    // call stores into its own element of entries, so the threads need no lock there.
    auto writeFrame = [&](VornFilm &own, int32_t f) {
        // A frame that is not pictured is never drawn: its values stay empty, its digest is that
        // of no bytes and its entry names no file.
        const std::vector<uint8_t> values =
            pictured ? BitmapValues(*VornFilm_GetDIB(&own, f), bpp, record.frameWidth, record.frameHeight)
                     : std::vector<uint8_t>{};
        Digest digest;
        digest.Add(values.data(), values.size());
        ordered_json entry;
        // A frame of no pixels has no picture: PNG has no empty one.
        if (!values.empty()) {
            const std::string name = Numbered("frames/%04zu.png", size_t(f));
            OutputFile png(out.Path(name));
            if (bpp <= 8)
                WriteIndexedPng(png.TempPath(), record.frameWidth, record.frameHeight, values, colours,
                                png.FinalPath());
            else
                WriteRgbaPng(png.TempPath(), record.frameWidth, record.frameHeight, WordsToRgba(values, bpp),
                             png.FinalPath());
            png.Commit();
            entry["file"] = name;
        }
        entry["digest"] = digest.Text();
        entry["stream_bytes"] = record.frames[f].frameLength;
        if (!damage[size_t(f)].empty()) entry["damaged"] = damage[size_t(f)];
        entries[size_t(f)] = std::move(entry);
    };
    // hardware_concurrency may return 0 when the number is unknown, which the clamp turns into 1.
    // Without pictures there is nothing to draw, so one thread is enough.
    const unsigned threads = pictured ? std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 8) : 1;
    std::atomic<int32_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    // An exception that left a thread's function would end the program. The first one is therefore
    // kept under the lock for the calling thread to rethrow, and the flag stops the other threads
    // from taking more frames.
    auto work = [&](VornFilm *own) {
        try {
            // The atomic increment hands each frame number to one thread only. The flag is tested
            // first, so a thread that sees it set takes no further number. At the end, next may
            // pass frameCount by one for each thread.
            for (int32_t f; !failed && (f = next++) < record.frameCount;)
                writeFrame(*own, f);
        } catch (...) {
            const std::scoped_lock lock(failureLock);
            if (!failure) failure = std::current_exception();
            failed = true;
        }
    };
    {
        // The other threads' records share this one's body, frame table and
        // palette, which drawing only reads, each with a bitmap of its own;
        // all are made before any thread draws.
        struct SharedRecord {
            // The copy starts out with the first record's bitmap, so it gets a fresh one at once;
            // otherwise two records would refer to the same pixels. decodedFrame goes back to -1,
            // a number no frame has, because the copied one described the first record's bitmap.
            explicit SharedRecord(const VornFilm &first) : record(first) {
                VornDIB_Init(&record.bitmap);
                record.decodedFrame = -1;
            }
            // Only the bitmap is discarded here. The body, frame table and palette still belong to
            // the film.
            ~SharedRecord() { VornDIB_Discard(&record.bitmap); }
            // A copy would hold the same bitmap, and both destructors would discard it.
            SharedRecord(const SharedRecord &) = delete;
            SharedRecord &operator=(const SharedRecord &) = delete;
            VornFilm record;
        };
        // Declared before the pool so that it is destroyed after it: the jthreads join first, and
        // no record goes while a thread still draws with it. The pointers keep each record at a
        // fixed address while the vector grows.
        std::vector<std::unique_ptr<SharedRecord>> records;
        // Counting starts at 1 because the calling thread works as well, and there are never more
        // workers than frames. With 8 threads allowed and 3 frames, two extra records are made.
        for (unsigned t = 1; t < threads && int32_t(t) < record.frameCount; ++t)
            records.push_back(std::make_unique<SharedRecord>(record));
        std::vector<std::jthread> pool;
        for (const std::unique_ptr<SharedRecord> &shared : records)
            pool.emplace_back(work, &shared->record);
        // The calling thread draws with the film's own record. This must come after the copies are
        // made, as drawing changes that record.
        work(film.get());
    }
    // The pool has been joined at the end of the block above, so failure can be read without the
    // lock.
    if (failure) std::rethrow_exception(failure);
    counts.frames = record.frameCount;
    // The entries go in by frame number, whichever thread finished first.
    ordered_json frames = ordered_json::array();
    for (ordered_json &entry : entries)
        frames.push_back(std::move(entry));
    manifest["frames"] = std::move(frames);

    // Sounds, each whole as the library decodes it.
    if (soundPart) {
        out.Sub("sounds");
        ordered_json sounds = ordered_json::array();
        for (size_t i = 0; i < table.entries.size(); ++i) {
            const SoundTableLayout::Entry &e = table.entries[i];
            const SoundSummary &s = summary.sounds[i];
            Audio audio = SoundAudio(*library[int32_t(i)]);
            Digest digest;
            // The digest takes each sample low byte first, so it does not depend on the machine's
            // byte order: 0x1234 is added as 0x34, 0x12.
            for (int16_t sample : audio.samples) {
                const uint8_t bytes[2] = {uint8_t(sample), uint8_t(uint16_t(sample) >> 8)};
                digest.Add(bytes, 2);
            }
            // A WAV file's rate is a positive int; the stored rate is the one that counts.
            audio.rate = std::clamp<uint32_t>(audio.rate, 1, INT32_MAX);
            const std::string name = Numbered("sounds/%02zu.wav", i);
            {
                OutputFile wav(out.Path(name));
                WriteWav(wav.TempPath(), audio, wav.FinalPath());
                wav.Commit();
            }
            sounds.push_back({{"file", name},
                              {"kind", s.kind},
                              {"rate", e.rate},
                              {"format", e.format},
                              {"rate_hz", s.rate},
                              {"channels", audio.channels},
                              {"bits_per_sample", s.bitsPerSample},
                              {"samples", audio.Frames()},
                              {"data_offset", e.dataOffset},
                              {"data_length", e.dataLength},
                              {"digest", digest.Text()}});
            ++counts.sounds;
        }
        manifest["sound_table"] = {{"form", TableFormName(TableForm(table.form))},
                                   {"stored_count", table.storedCount},
                                   {"sounds", std::move(sounds)}};
    }
    if (dir1 && events.clean) {
        ordered_json list = ordered_json::array();
        // An event's frame is the index of its record. Records without events add nothing to the
        // list, which is why their total is stored beside it.
        for (size_t r = 0; r < events.records.size(); ++r)
            for (const EventRecord::Event &e : events.records[r].events)
                list.push_back({{"frame", r},
                                {"sound", e.sound},
                                {"bits", e.bits},
                                {"pan", e.pan},
                                {"volume_code", e.volumeCode},
                                {"pitch_code", e.pitchCode},
                                {"duration", e.duration}});
        manifest["events"] = {{"records", events.records.size()}, {"list", std::move(list)}};
    }

    out.Bytes("original.film", file);
    // With the replace handler, text that is not valid UTF-8 gets replacement characters; the
    // default would throw here, after all the other files were written.
    const std::string text = manifest.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
    out.Bytes("film.json", {reinterpret_cast<const uint8_t *>(text.data()), text.size()});
    return counts;
}

} // namespace vornfilm::cli
