// A film as a GdkPixbufAnimation: frames drawn through the library when the
// viewer comes to them, each shown for the film's period, looping for ever.
#pragma once

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

#include "film_frames.hpp"

G_BEGIN_DECLS

#define VORNFILM_TYPE_ANIMATION (vornfilm_animation_get_type())
G_DECLARE_FINAL_TYPE(VornfilmAnimation, vornfilm_animation, VORNFILM, ANIMATION, GdkPixbufAnimation)

G_END_DECLS

// Takes the film; null with `error` set when frame 0 cannot be drawn.
VornfilmAnimation *vornfilm_animation_new(std::unique_ptr<vornfilm::desktop::FilmFrames> frames,
                                          GError **error);

// Frame 0 at display size, owned by the animation.
GdkPixbuf *vornfilm_animation_first_frame(VornfilmAnimation *animation);
