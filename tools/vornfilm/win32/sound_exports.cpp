// Sound outputs on Windows. The Linux program renders a soundtrack faster
// than real time through its platform's capture of the wave-output device;
// Windows' wave mapper plays only in real time, so vornfilm.exe leaves WAV
// and video out and says so before anything is loaded or written.
#include "export/exporters.hpp"
#include "host/media_error.hpp"

namespace vornfilm::cli {
namespace {

[[noreturn]] void NoSoundExport() {
    throw InputError("vornfilm.exe exports pictures only (PNG and GIF): a soundtrack (WAV, MP4, WebM) is "
                     "rendered by the vornfilm program on Linux; play plays it here");
}

} // namespace

std::unique_ptr<Exporter> MakeWavExporter() {
    NoSoundExport();
}

std::unique_ptr<Exporter> MakeVideoExporter() {
    NoSoundExport();
}

void ExportSound(const std::string &, int, const std::string &) {
    NoSoundExport();
}

} // namespace vornfilm::cli
