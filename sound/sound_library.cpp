// Exports VornSoundLib_Init, _Create, _Discard.
// Sound libraries: one ready sound for each entry of the first sound table
// ("WAV1", then "WAV2", then "WAV3") in a chunk area. What the sounds of one
// table take is bounded by the size of its chunk.
#include <vornfilm/vornfilm.h>

#include <cstdint>
#include <cstdlib>

#include "sound/log_rate.hpp"
#include "sound/sound_codecs.hpp"
#include <vornfilm/film_format.hpp>

namespace {

using namespace vornfilm::format;

constexpr uint32_t kDecodedFlags = 1; // what the two decoders make: 16-bit, one channel

struct Table {
    const uint8_t *data = nullptr;
    uint32_t size = 0;
    TableForm form = TableForm::Wav3;
};

bool FindTable(const void *area, uint32_t areaSize, Table &table) {
    for (const TableForm form : {TableForm::Wav1, TableForm::Wav2, TableForm::Wav3}) {
        const uint8_t *data = nullptr;
        uint32_t size = 0;
        if (Chunk_Find(area, areaSize, TableTag(form), &data, &size)) {
            table = {data, size, form};
            return true;
        }
    }
    return false;
}

uint64_t SourceBytes(SampleKind kind, uint32_t dataLength) {
    return kind == SampleKind::Adpcm ? vornfilm::sound::AdpcmSourceBytes(dataLength) : dataLength;
}

uint64_t SampleBlockBytes(SampleKind kind, uint32_t dataLength) {
    return kind == SampleKind::Pcm ? dataLength : uint64_t{dataLength} * 2;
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
    const uint32_t dataOffset = LoadLE32(entry + kEntryDataOffset);
    uint32_t dataLength = LoadLE32(entry + kEntryDataLength);
    const int32_t rateField = LoadLE32Signed(entry + kEntryRate);
    const int32_t format = table.form == TableForm::Wav3 ? LoadLE32Signed(entry + kEntryFormat) : 0;
    const SampleKind kind = EntryKind(table.form, entry);

    const uint32_t sampleRate = table.form == TableForm::Wav3 ? static_cast<uint32_t>(rateField)
                                                              : vornfilm::sound::LogRateToHz(rateField);

    // Sample data outside the chunk makes an empty sound, so that the other
    // entries keep their indices.
    const uint8_t *source = table.data;
    if (dataOffset <= table.size && SourceBytes(kind, dataLength) <= table.size - dataOffset)
        source = table.data + dataOffset;
    else
        dataLength = 0;

    // Format values from 20 on are offsets into the chunk; such sounds are
    // made with the flags 20, which play as 8-bit mono PCM.
    const uint32_t copyFlags =
        static_cast<uint32_t>(format < kFormatOffsetsFrom ? format : kFormatOffsetsFrom);
    const uint64_t blockBytes = SampleBlockBytes(kind, dataLength);
    if (blockBytes > budget) {
        MakeRefusedSound(sound, sampleRate, kind == SampleKind::Pcm ? copyFlags : kDecodedFlags);
        return;
    }
    budget -= blockBytes;

    VornSound_Init(sound);
    switch (kind) {
    case SampleKind::Vidc:
        VornSound_CreateVIDC(sound, sampleRate, source, dataLength);
        break;
    case SampleKind::Adpcm:
        VornSound_CreateADPCM(sound, sampleRate, source, dataLength);
        break;
    case SampleKind::Pcm:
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
    const auto count = static_cast<int32_t>(EntriesInTable(table.data, table.size));
    if (count == 0) return 0;
    auto *sounds = static_cast<VornSound *>(std::malloc(size_t(count) * sizeof(VornSound)));
    if (sounds == nullptr) return 0;
    lib->sounds = sounds;
    uint64_t budget = vornfilm::format::TableSampleBudget(table.size);
    for (int32_t i = 0; i < count; ++i) {
        MakeSound(&sounds[i], table, TableEntry(table.data, static_cast<uint32_t>(i)), budget);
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
