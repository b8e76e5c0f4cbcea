// The gdk-pixbuf loader module for films: whole files, incremental loading
// (GdkPixbufLoader, which viewers and thumbnailers use) and animations. A
// film is decoded only once all of it is there, as the library loads films.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "film_animation.hpp"
#include "film_frames.hpp"
#include "host/host_rules.hpp"

namespace {

using vornfilm::desktop::FilmFrames;

// The library takes films of up to 4 GiB - 1 bytes.
constexpr size_t kMaxFileBytes = std::numeric_limits<uint32_t>::max();

void TooLarge(GError **error) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "the file is too large for a film");
}

// The shared end of all three ways of loading. A film that cannot be opened is reported as a
// corrupt image with the library's reason; one that is merely over the pixel limit gets a warning
// and still opens.
VornfilmAnimation *OpenFilm(const std::vector<uint8_t> &bytes, GError **error) {
    std::string reason;
    bool overLimit = false;
    std::unique_ptr<FilmFrames> frames = FilmFrames::Open(bytes, reason, overLimit);
    if (!frames) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "cannot show the film: %s",
                    reason.c_str());
        return nullptr;
    }
    if (overLimit)
        g_warning("vornfilm: frames of %d x %d pixels are over the limit of %llu", frames->Width(),
                  frames->Height(), static_cast<unsigned long long>(vornfilm::host::kDefaultMaxPixels));
    return vornfilm_animation_new(std::move(frames), error);
}

bool ReadFile(FILE *file, std::vector<uint8_t> &bytes, GError **error) {
    uint8_t block[1 << 16];
    for (;;) {
        const size_t got = fread(block, 1, sizeof block, file);
        // Compared by subtraction so that the sum cannot wrap where size_t has 32 bits. bytes
        // never grows past the maximum, so the difference cannot wrap either.
        if (got > kMaxFileBytes - bytes.size()) {
            TooLarge(error);
            return false;
        }
        bytes.insert(bytes.end(), block, block + got);
        // A short block means the end of the file or a read error, which ferror tells apart below.
        // A file of exactly 65536 bytes takes a second read, which returns 0.
        if (got < sizeof block) break;
    }
    if (ferror(file)) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "the film cannot be read");
        return false;
    }
    return true;
}

GdkPixbufAnimation *LoadAnimation(FILE *file, GError **error) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(file, bytes, error)) return nullptr;
    // GObject's cast macro lets null through, so a refused film comes back as null with error
    // already set.
    return GDK_PIXBUF_ANIMATION(OpenFilm(bytes, error));
}

GdkPixbuf *LoadStill(FILE *file, GError **error) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(file, bytes, error)) return nullptr;
    VornfilmAnimation *animation = OpenFilm(bytes, error);
    if (!animation) return nullptr;
    // The reference must be taken before the animation is released, because its finalize drops its
    // own hold on the picture.
    GdkPixbuf *still = GDK_PIXBUF(g_object_ref(vornfilm_animation_first_frame(animation)));
    g_object_unref(animation);
    return still;
}

// What one incremental load carries between calls: BeginLoad allocates it, LoadIncrement appends
// to bytes, and StopLoad frees it.
struct Incremental {
    GdkPixbufModulePreparedFunc prepared;
    GdkPixbufModuleUpdatedFunc updated;
    gpointer user;
    std::vector<uint8_t> bytes;
};

// The size callback is not used, and the other two are kept for StopLoad, since there is no
// picture to announce until the last byte has arrived.
gpointer BeginLoad(GdkPixbufModuleSizeFunc, GdkPixbufModulePreparedFunc prepared,
                   GdkPixbufModuleUpdatedFunc updated, gpointer user, GError **) {
    return new Incremental{prepared, updated, user, {}};
}

gboolean LoadIncrement(gpointer context, const guchar *data, guint size, GError **error) {
    auto &load = *static_cast<Incremental *>(context);
    if (size > kMaxFileBytes - load.bytes.size()) {
        TooLarge(error);
        return FALSE;
    }
    load.bytes.insert(load.bytes.end(), data, data + size);
    return TRUE;
}

gboolean StopLoad(gpointer context, GError **error) {
    // Takes ownership back from gdk-pixbuf first, so the context is freed on the failing path too.
    std::unique_ptr<Incremental> load(static_cast<Incremental *>(context));
    VornfilmAnimation *animation = OpenFilm(load->bytes, error);
    if (!animation) return FALSE;
    // GdkPixbufLoader asks for the size itself and scales frames to the
    // size it was given.
    GdkPixbuf *first = vornfilm_animation_first_frame(animation);
    // prepared goes before updated because it introduces the pixbuf that updated then reports as
    // filled, here in one piece. A receiver that keeps the animation needs a reference of its own,
    // as ours is dropped below.
    if (load->prepared) load->prepared(first, GDK_PIXBUF_ANIMATION(animation), load->user);
    if (load->updated)
        load->updated(first, 0, 0, gdk_pixbuf_get_width(first), gdk_pixbuf_get_height(first), load->user);
    g_object_unref(animation);
    return TRUE;
}

// Films begin with "RATE" (16 or 20 bytes long, then "PALE") or with "PALE",
// whose depth code at byte 20 is a small number. Mask: ' ' the byte as
// given, 'z' zero, 'x' any byte.
char kRate16[] = "RATE\x10zzzxxxxxxxxPALE";
// The pattern is a C string, which a zero byte would end, so zeros are asked for by 'z' here and
// the letters in the pattern merely hold their places. Five exact bytes, three zeros and eight
// free ones put PALE at 5 + 3 + 8 = 16.
char kRate16Mask[] = "     zzzxxxxxxxx    ";
char kRate20[] = "RATE\x14zzzxxxxxxxxxxxxPALE";
// Twelve free bytes instead of eight: 5 + 3 + 12 puts PALE at byte 20.
char kRate20Mask[] = "     zzzxxxxxxxxxxxx    ";
char kPale[] = "PALE"
               "xxxxxxxxxxxxxxxxx"
               "zzz";
// Bytes 4 to 20 are free, so the depth code's low byte is not tested, only that bytes 21 to 23 are
// zero. This is a looser match than the RATE patterns, and it scores 80 to their 100.
char kPaleMask[] = "    "
                   "xxxxxxxxxxxxxxxxx"
                   "zzz";

// The entry with a null prefix ends the list. gdk-pixbuf prefers the format with the higher score.
GdkPixbufModulePattern kSignature[] = {
    {kRate16, kRate16Mask, 100},
    {kRate20, kRate20Mask, 100},
    {kPale, kPaleMask, 80},
    {nullptr, nullptr, 0},
};

// Arrays rather than string literals, because GdkPixbufFormat's fields point to non-const char.
// They are static, so the pointers stored by fill_info stay valid while the module is loaded.
char kName[] = "vornfilm";
char kDescription[] = "vornfilm animation film";
char kMimeType[] = "video/x-vornfilm";
char *kMimeTypes[] = {kMimeType, nullptr};
char kExtension[] = "film";
char *kExtensions[] = {kExtension, nullptr};
char kLicense[] = "MIT";

} // namespace

extern "C" {

// gdk-pixbuf looks both functions up by name in the loaded module, so they need these exact names,
// C linkage and export.
G_MODULE_EXPORT void fill_vtable(GdkPixbufModule *module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat *info);

void fill_vtable(GdkPixbufModule *module) {
    module->load = LoadStill;
    module->load_animation = LoadAnimation;
    module->begin_load = BeginLoad;
    module->load_increment = LoadIncrement;
    module->stop_load = StopLoad;
}

void fill_info(GdkPixbufFormat *info) {
    info->name = kName;
    info->signature = kSignature;
    info->description = kDescription;
    info->mime_types = kMimeTypes;
    info->extensions = kExtensions;
    // Each film is loaded into records of its own.
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = kLicense;
}

} // extern "C"
