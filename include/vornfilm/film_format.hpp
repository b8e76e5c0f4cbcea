// vornfilm film format: the layout of a film file, defined once.
//
// The chunk tags, the offsets of the "RATE", "PALE" and "ZOLF" fields, the
// depth codes, the constants of the frame code stream, the layouts of the
// sound tables and soundtrack events, the rule that tells a sound's kind, and
// little-endian loads. The library's loader and decoder, the film writer, the
// program, the Python module and the web player all take them from here, so
// that a writer and a reader cannot share a misreading unnoticed beyond this
// one file. Header-only C++20, no dependencies.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vornfilm::format {

// ---- little-endian loads ---------------------------------------------------

// A 32-bit little-endian word at `bytes`, which need not be aligned.
inline uint32_t LoadLE32(const uint8_t *bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    return value;
}

inline int32_t LoadLE32Signed(const uint8_t *bytes) {
    return static_cast<int32_t>(LoadLE32(bytes));
}

inline uint64_t LoadLE64(const uint8_t *bytes) {
    uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    return value;
}

// ---- chunks ----------------------------------------------------------------

// A chunk is a 4-character tag, a 32-bit length of header and data, then the
// data, padded to a multiple of 4.
constexpr uint32_t kChunkHeaderBytes = 8;

// A tag as the library compares it: the four characters, the first lowest.
constexpr uint32_t MakeTag(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

// The four characters of a tag, as a C string.
struct TagText {
    char text[5];
    [[nodiscard]] constexpr const char *c_str() const { return text; }
};

constexpr TagText TagTextOf(uint32_t tag) {
    return {{static_cast<char>(tag & 0xFF), static_cast<char>((tag >> 8) & 0xFF),
             static_cast<char>((tag >> 16) & 0xFF), static_cast<char>(tag >> 24), '\0'}};
}

constexpr uint32_t kTagRate = MakeTag("RATE"); // frame timing
constexpr uint32_t kTagPale = MakeTag("PALE"); // depth, shifts, palette
constexpr uint32_t kTagZolf = MakeTag("ZOLF"); // the film body
constexpr uint32_t kTagSoun = MakeTag("SOUN"); // a chunk area holding a sound table
constexpr uint32_t kTagDir1 = MakeTag("DIR1"); // soundtrack events
constexpr uint32_t kTagWav1 = MakeTag("WAV1"); // sound tables, looked for in this order
constexpr uint32_t kTagWav2 = MakeTag("WAV2");
constexpr uint32_t kTagWav3 = MakeTag("WAV3");

// ---- "RATE" ----------------------------------------------------------------

constexpr uint32_t kRateForm = 0;    // 0, 1 or 2
constexpr uint32_t kRateValue = 4;   // 0: hundredths of a second a frame; 1: frames a second; 2: dividend
constexpr uint32_t kRateDivisor = 8; // form 2 only
constexpr uint32_t kRateFormHundredths = 0;
constexpr uint32_t kRateFormPerSecond = 1;
constexpr uint32_t kRateFormRatio = 2;
constexpr uint32_t kRateBytes = 8;           // forms 0 and 1
constexpr uint32_t kRateRatioBytes = 12;     // form 2
constexpr int32_t kDefaultFramePeriod = 125; // milliseconds, without "RATE"

// ---- "PALE" ----------------------------------------------------------------

constexpr uint32_t kPaleEntryIndex0 = 0;
constexpr uint32_t kPaleEntryIndex1 = 4;
constexpr uint32_t kPaleFlags = 8;
constexpr uint32_t kPaleDepthCode = 12; // bppLog2
constexpr uint32_t kPaleXShiftSub = 16;
constexpr uint32_t kPaleXShiftAdd = 20;
constexpr uint32_t kPaleYShift = 24;
constexpr uint32_t kPaleWords = 28; // the palette words follow the seven header words
constexpr uint32_t kPaleHeaderWords = 7;
// Flags bit 7, at 8 bits per pixel: the palette words hold all 256 colours
// (clear: 16 base colours that the palette expands).
constexpr uint32_t kPaleAllColours = 0x80;

// Depth codes, the base-2 logarithm of the bits per pixel. Code 1 (2 bits)
// is not a film depth.
constexpr uint32_t kDepth1 = 0, kDepth4 = 2, kDepth8 = 3, kDepth16 = 4, kDepth32 = 5;

constexpr bool ValidDepthCode(uint32_t code) {
    return code == kDepth1 || code == kDepth4 || code == kDepth8 || code == kDepth16 || code == kDepth32;
}

// The depth code of 1, 4, 8, 16 or 32 bits per pixel; -1 for any other depth.
constexpr int32_t DepthCodeFor(int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
        return kDepth1;
    case 4:
        return kDepth4;
    case 8:
        return kDepth8;
    case 16:
        return kDepth16;
    case 32:
        return kDepth32;
    default:
        return -1;
    }
}

// Colours of the palette built for a depth code: 2, 16 or 256.
constexpr uint32_t PaletteColourCount(uint32_t depthCode) {
    return depthCode == kDepth1 ? 2 : depthCode == kDepth4 ? 16 : 256;
}

// Palette words that "PALE" holds after its header for a depth code and flags.
constexpr uint32_t PaletteWordCount(uint32_t depthCode, uint32_t paletteFlags) {
    if (depthCode == kDepth8) return (paletteFlags & kPaleAllColours) != 0 ? 256 : 16;
    return PaletteColourCount(depthCode);
}

// ---- "ZOLF", the film body ---------------------------------------------------

constexpr uint32_t kBodyFirstFrameOffset = 16; // of the first compressed frame, from the body's start
constexpr uint32_t kBodySourceWidth = 20;      // signed, before the x shift
constexpr uint32_t kBodySourceHeight = 24;     // signed, before the y shift
constexpr uint32_t kBodyFlags = 36;            // bits 2 and 3 go to the film record
constexpr uint32_t kBodyHeaderBytes = 40;      // up to and including bodyFlags
// Compressed frames follow back to back, each led by its signed frameLength
// (the whole frame, this word included); a zero length word ends them.
constexpr uint32_t kFrameLengthBytes = 4;

// ---- the frame code stream ---------------------------------------------------

// Codes grow from 9 bits, one bit wider each time 255 + k reaches the next
// power of two (k counting codes from 1). 0-255 are bytes, 256 ends the frame,
// 257 on name dictionary strings; no code value exceeds 32767.
constexpr uint32_t kFirstCodeBit = 9; // bits 0-8 of the stream are not read
constexpr uint32_t kFirstCodeWidth = 9;
constexpr uint32_t kEndCode = 256;
constexpr uint32_t kFirstStringCode = 257;
constexpr uint32_t kLargestCode = 32767;

// ---- sound tables ("WAV1", "WAV2", "WAV3" inside "SOUN") --------------------

// A signed entry count, then entries of four words.
constexpr uint32_t kTableCountBytes = 4;
constexpr uint32_t kTableEntryBytes = 16;
constexpr uint32_t kEntryDataOffset = 0; // from the table chunk's data
constexpr uint32_t kEntryDataLength = 4; // bytes for VIDC and PCM, samples for ADPCM
constexpr uint32_t kEntryRate = 8;       // "WAV1"/"WAV2": logarithmic rate code; "WAV3": hertz
constexpr uint32_t kEntryFormat = 12;    // "WAV3" only
// "WAV3" formats: 4 VIDC, 8 ADPCM, any other a PCM format word (bit 0 16-bit,
// bit 1 stereo). From 20 on a format is an offset into the chunk, and the
// sound plays as 8-bit mono PCM.
constexpr int32_t kFormatVidc = 4;
constexpr int32_t kFormatAdpcm = 8;
constexpr int32_t kFormatOffsetsFrom = 20;

// What the sounds of one table may take, in sample bytes, for a table chunk
// of `size` bytes: 16 for each byte, and 64 KiB. Data laid out once decodes
// to at most 4 bytes a byte (ADPCM); entries that all point at the same data
// could otherwise claim gigabytes from a small chunk. Entries are made in
// table order, and one that does not fit in what is left is made empty.
constexpr uint64_t TableSampleBudget(uint32_t size) {
    return uint64_t{size} * 16 + (uint64_t{1} << 16);
}

enum class TableForm : uint8_t { Wav1, Wav2, Wav3 };
enum class SampleKind : uint8_t { Vidc, Adpcm, Pcm };

constexpr uint32_t TableTag(TableForm form) {
    return form == TableForm::Wav1 ? kTagWav1 : form == TableForm::Wav2 ? kTagWav2 : kTagWav3;
}

// The one rule for a sound's kind: every "WAV1" sound is VIDC, every "WAV2"
// sound ADPCM, and a "WAV3" entry says in its format word.
constexpr SampleKind SampleKindOf(TableForm form, int32_t format) {
    if (form == TableForm::Wav1) return SampleKind::Vidc;
    if (form == TableForm::Wav2) return SampleKind::Adpcm;
    if (format == kFormatVidc) return SampleKind::Vidc;
    if (format == kFormatAdpcm) return SampleKind::Adpcm;
    return SampleKind::Pcm;
}

// Entries of a sound table of `size` bytes at `table` that lie wholly inside
// it: its count, or as many as fit when the table is cut short; 0 for a
// count below 1.
inline uint32_t EntriesInTable(const uint8_t *table, uint32_t size) {
    if (size < kTableCountBytes) return 0;
    const int32_t count = LoadLE32Signed(table);
    if (count <= 0) return 0;
    const uint32_t room = (size - kTableCountBytes) / kTableEntryBytes;
    return static_cast<uint32_t>(count) < room ? static_cast<uint32_t>(count) : room;
}

// Entry `index` of a table, which must be below EntriesInTable.
inline const uint8_t *TableEntry(const uint8_t *table, uint32_t index) {
    return table + kTableCountBytes + uint64_t{kTableEntryBytes} * index;
}

inline SampleKind EntryKind(TableForm form, const uint8_t *entry) {
    return SampleKindOf(form, form == TableForm::Wav3 ? LoadLE32Signed(entry + kEntryFormat) : 0);
}

constexpr const char *SampleKindName(SampleKind kind) {
    return kind == SampleKind::Vidc ? "vidc" : kind == SampleKind::Adpcm ? "adpcm" : "pcm";
}

constexpr const char *TableFormName(TableForm form) {
    return form == TableForm::Wav1 ? "WAV1" : form == TableForm::Wav2 ? "WAV2" : "WAV3";
}

// ---- soundtrack events ("DIR1") --------------------------------------------

// One record a frame: recordLength, its events, recordLength again (so the
// cursor can step back a frame from the closing word).
constexpr uint32_t kRecordLengthBytes = 4;
constexpr uint32_t kRecordFrameBytes = 8; // the two copies of recordLength
constexpr uint32_t kEventBytes = 16;
constexpr uint32_t kEventBits = 0;                  // sound number in bits 0-15, pan in bits 24-31
constexpr uint32_t kEventVolume = 4;                // volume + 256
constexpr uint32_t kEventRate = 8;                  // logarithmic playback rate code
constexpr uint32_t kEventDuration = 12;             // twentieths of a second, 255 for the whole sound
constexpr uint32_t kEventMustBeClear = 0x00FE0000u; // bits 17-23 of the first word
constexpr int32_t kEventVolumeBias = 256;

} // namespace vornfilm::format
