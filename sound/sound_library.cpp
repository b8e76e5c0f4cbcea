// Sound libraries: one ready sound for each entry of the first sound table
// ("WAV1", then "WAV2", then "WAV3") in a chunk area.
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
constexpr int32_t kFormatOffsetsFrom = 20; // "WAV3" format values from here on are offsets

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

void MakeSound(VornSound *sound, const Table &table, const uint8_t *entry) {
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

    VornSound_Init(sound);
    switch (creator) {
    case Creator::Vidc:
        VornSound_CreateVIDC(sound, sampleRate, source, dataLength);
        break;
    case Creator::Adpcm:
        VornSound_CreateADPCM(sound, sampleRate, source, dataLength);
        break;
    case Creator::Copy:
        // Format values from 20 on are offsets into the chunk; such sounds
        // are made with the flags 20, which play as 8-bit mono PCM.
        VornSound_Create(sound, sampleRate, source, dataLength,
                         static_cast<uint32_t>(format < kFormatOffsetsFrom ? format : kFormatOffsetsFrom));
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
    for (int32_t i = 0; i < count; ++i) {
        MakeSound(&sounds[i], table, table.data + 4 + size_t(i) * kEntryBytes);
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
