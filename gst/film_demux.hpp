// vornfilmdemux: films in, raw video and the soundtrack as raw audio out.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS
#define VORNFILM_TYPE_DEMUX (vornfilm_demux_get_type())
G_DECLARE_FINAL_TYPE(VornfilmDemux, vornfilm_demux, VORNFILM, DEMUX, GstElement)
G_END_DECLS

// The caps of film files, as the type finder gives them.
#define VORNFILM_FILM_CAPS "video/x-vornfilm"
