// The vornfilm GStreamer plugin: a type finder for films and the element
// that plays them.
#include <gst/gst.h>

#include "film_demux.hpp"
#include "film_probe.hpp"

namespace {

void FindFilm(GstTypeFind *find, gpointer) {
    const guint64 known = gst_type_find_get_length(find);
    // GStreamer reports a length of 0 when the source cannot tell its size, so the probe is then
    // given the largest value instead of an empty film.
    const uint64_t length = known > 0 ? known : UINT64_MAX;
    auto peek = [find](uint64_t offset, uint32_t size) -> const uint8_t * {
        // A negative offset makes gst_type_find_peek count back from the end. An offset above
        // G_MAXINT64 would turn negative in the cast and read the wrong bytes, so it yields null,
        // as a failed peek does.
        if (offset > uint64_t(G_MAXINT64)) return nullptr;
        return gst_type_find_peek(find, gint64(offset), size);
    };
    switch (vornfilm::host::ProbeFilm(peek, length)) {
    case vornfilm::host::ProbeResult::Certain:
        gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, VORNFILM_FILM_CAPS);
        break;
    case vornfilm::host::ProbeResult::Likely:
        // The low probability lets another finder that is surer of the same data win.
        gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_POSSIBLE, VORNFILM_FILM_CAPS);
        break;
    case vornfilm::host::ProbeResult::NotFilm:
        break;
    }
}

gboolean PluginInit(GstPlugin *plugin) {
    // If the type finder fails to register, && skips the element and the plugin fails to load.
    return gst_type_find_register(plugin, "vornfilm_typefind", GST_RANK_PRIMARY, FindFilm, "film",
                                  gst_caps_new_empty_simple(VORNFILM_FILM_CAPS), nullptr, nullptr) &&
           gst_element_register(plugin, "vornfilmdemux", GST_RANK_PRIMARY, VORNFILM_TYPE_DEMUX);
}

} // namespace

// GST_PLUGIN_DEFINE names the source package through PACKAGE.
#define PACKAGE "vornfilm"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, vornfilm,
                  "Plays vornfilm animation films with their sound", PluginInit, VORNFILM_VERSION_STRING,
                  "MIT/X11", "vornfilm", "https://vornfilm.invalid/")
