// Sound libraries: one ready sound for each entry of the first sound table
// ("WAV1", then "WAV2", then "WAV3") in a chunk area. What the sounds of one
// table take is bounded by the size of its chunk.
#include <vornfilm/vornfilm.h>

#include <cstdint>
#include <cstdlib>

#include "sound/byte_read.hpp"
#include "sound/log_rate.hpp"
#include "sound/sound_codecs.hpp"

namespace {

using vornfilm::sound::ReadLE32;
using vornfilm::sound::ReadLE32Signed;

constexpr uint32_t Tag(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

enum class TableForm { Vidc, Adpcm, Mixed };
enum class Creator { Vidc, Adpcm, Copy };

constexpr uint32_t kEntryBytes = 16;
constexpr int32_t kVidcFormat = 4;
constexpr int32_t kAdpcmFormat = 8;
constexpr uint32_t kDecodedFlags = 1;      // what the two decoders make: 16-bit, one channel
constexpr int32_t kFormatOffsetsFrom = 20; // "WAV3" format values from here on are offsets

// What a table may make its sounds take, for every byte of its chunk. Sample
// data laid out once decodes to at most 4 bytes a byte (ADPCM); entries that
// all point at the same data could otherwise claim gigabytes from a small
// chunk. The slack keeps tiny tables that share their data whole.
constexpr uint64_t kSampleBytesPerChunkByte = 16;
constexpr uint64_t kSampleBytesSlack = 1 << 16;

struct Table {
    const uint8_t *data = nullptr;
    uint32_t size = 0;
    TableForm form = TableForm::Mixed;
};

bool FindTable(const void *area, uint32_t areaSize, Table &table) {
    static constexpr struct {
        uint32_t tag;
        TableForm form;
    } kForms[] = {{Tag('W', 'A', 'V', '1'), TableForm::Vidc},
                  {Tag('W', 'A', 'V', '2'), TableForm::Adpcm},
                  {Tag('W', 'A', 'V', '3'), TableForm::Mixed}};
    for (const auto &form : kForms) {
        const uint8_t *data = nullptr;
        uint32_t size = 0;
        if (Chunk_Find(area, areaSize, form.tag, &data, &size)) {
            table = {data, size, form.form};
            return true;
        }
    }
    return false;
}

// Entries that lie wholly inside the chunk; a table cut short ends with the
// last entry that fits.
int32_t EntriesThatFit(const Table &table) {
    if (table.size < 4) return 0;
    const int32_t entryCount = ReadLE32Signed(table.data);
    if (entryCount <= 0) return 0;
    const uint32_t room = (table.size - 4) / kEntryBytes;
    return static_cast<uint32_t>(entryCount) < room ? entryCount : static_cast<int32_t>(room);
}

Creator ChooseCreator(TableForm form, int32_t format) {
    if (form == TableForm::Vidc) return Creator::Vidc;
    if (form == TableForm::Adpcm) return Creator::Adpcm;
    if (format == kVidcFormat) return Creator::Vidc;
    if (format == kAdpcmFormat) return Creator::Adpcm;
    return Creator::Copy;
}

uint64_t SourceBytes(Creator creator, uint32_t dataLength) {
    return creator == Creator::Adpcm ? vornfilm::sound::AdpcmSourceBytes(dataLength) : dataLength;
}

uint64_t SampleBlockBytes(Creator creator, uint32_t dataLength) {
    return creator == Creator::Copy ? dataLength : uint64_t{dataLength} * 2;
}

// An entry past the budget is made as a refused allocation makes it: no
// samples, its rate and flags kept.
void MakeRefusedSound(VornSound *sound, uint32_t sampleRate, uint32_t formatFlags) {
    VornSound_Init(sound);
    sound->sampleData = nullptr;
    sound->sampleRate = sampleRate;
    sound->formatFlags = formatFlags;
}

// `budget` is what the table's sounds may still take; each sound made takes
// its block from it.
void MakeSound(VornSound *sound, const Table &table, const uint8_t *entry, uint64_t &budget) {
    const uint32_t dataOffset = ReadLE32(entry);
    uint32_t dataLength = ReadLE32(entry + 4);
    const int32_t rateField = ReadLE32Signed(entry + 8);
    const int32_t format = table.form == TableForm::Mixed ? ReadLE32Signed(entry + 12) : 0;

    const uint32_t sampleRate = table.form == TableForm::Mixed ? static_cast<uint32_t>(rateField)
                                                               : vornfilm::sound::LogRateToHz(rateField);
    const Creator creator = ChooseCreator(table.form, format);

    // Sample data outside the chunk makes an empty sound, so that the other
    // entries keep their indices.
    const uint8_t *source = table.data;
    if (dataOffset <= table.size && SourceBytes(creator, dataLength) <= table.size - dataOffset)
        source = table.data + dataOffset;
    else
        dataLength = 0;

    // Format values from 20 on are offsets into the chunk; such sounds are
    // made with the flags 20, which play as 8-bit mono PCM.
    const uint32_t copyFlags =
        static_cast<uint32_t>(format < kFormatOffsetsFrom ? format : kFormatOffsetsFrom);
    const uint64_t blockBytes = SampleBlockBytes(creator, dataLength);
    if (blockBytes > budget) {
        MakeRefusedSound(sound, sampleRate, creator == Creator::Copy ? copyFlags : kDecodedFlags);
        return;
    }
    budget -= blockBytes;

    VornSound_Init(sound);
    switch (creator) {
    case Creator::Vidc:
        VornSound_CreateVIDC(sound, sampleRate, source, dataLength);
        break;
    case Creator::Adpcm:
        VornSound_CreateADPCM(sound, sampleRate, source, dataLength);
        break;
    case Creator::Copy:
        VornSound_Create(sound, sampleRate, source, dataLength, copyFlags);
        break;
    }
}

} // namespace

extern "C" {

void VORNFILM_CALL VornSoundLib_Init(VornSoundLib *lib) {
    lib->sounds = nullptr;
    lib->soundCount = 0;
}

int32_t VORNFILM_CALL VornSoundLib_Create(VornSoundLib *lib, const void *data, uint32_t size) {
    Table table;
    if (!FindTable(data, size, table)) return 0;
    lib->sounds = nullptr;
    lib->soundCount = 0;
    const int32_t count = EntriesThatFit(table);
    if (count == 0) return 0;
    auto *sounds = static_cast<VornSound *>(std::malloc(size_t(count) * sizeof(VornSound)));
    if (sounds == nullptr) return 0;
    lib->sounds = sounds;
    uint64_t budget = uint64_t{table.size} * kSampleBytesPerChunkByte + kSampleBytesSlack;
    for (int32_t i = 0; i < count; ++i) {
        MakeSound(&sounds[i], table, table.data + 4 + size_t(i) * kEntryBytes, budget);
        lib->soundCount = i + 1;
    }
    return count;
}

void VORNFILM_CALL VornSoundLib_Discard(VornSoundLib *lib) {
    for (int32_t i = 0; i < lib->soundCount; ++i)
        VornSound_Discard(&lib->sounds[i]);
    std::free(lib->sounds);
    lib->sounds = nullptr;
    lib->soundCount = 0;
}

} // extern "C"
