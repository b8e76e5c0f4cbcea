/*
 * Presents a film through gdk-pixbuf's animation and iterator classes. The animation owns the film
 * and a picture of frame 0, drawn before the object exists. An iterator holds a reference to its
 * animation; advance turns a time into a frame number, and get_pixbuf draws that frame when asked.
 * Iterators share the film and the first picture, but each draws later frames into a pixbuf of its
 * own.
 */
#include "film_animation.hpp"

namespace {

using vornfilm::desktop::FilmFrames;

// Drawn frames go straight into a pixbuf's rows, 4 bytes a pixel: frames
// are opaque, but drawing needs the fourth byte.
bool DrawInto(FilmFrames &frames, int32_t frame, GdkPixbuf *pixbuf) {
    // The rowstride is passed on because gdk-pixbuf may pad rows beyond 4 bytes a pixel.
    return frames.Draw(frame, gdk_pixbuf_get_pixels(pixbuf), size_t(gdk_pixbuf_get_rowstride(pixbuf)));
}

// The caller owns the pixbuf returned. error may be null, which g_set_error accepts; get_pixbuf
// relies on that, having no way to report an error.
GdkPixbuf *NewFramePixbuf(const FilmFrames &frames, GError **error) {
    GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, frames.Width(), frames.Height());
    if (!pixbuf)
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                    "not enough memory for a frame of %d x %d", frames.Width(), frames.Height());
    return pixbuf;
}

} // namespace

// frames is a plain owning pointer because GObject allocates the instance as zeroed memory and
// runs no C++ constructors or destructors; finalize deletes it.
struct _VornfilmAnimation {
    GdkPixbufAnimation parent;
    FilmFrames *frames;
    GdkPixbuf *first;
};

G_DEFINE_TYPE(VornfilmAnimation, vornfilm_animation, GDK_TYPE_PIXBUF_ANIMATION)

// ---- The iterator: where a viewer is in the film at a given time ----

G_BEGIN_DECLS
#define VORNFILM_TYPE_ANIMATION_ITER (vornfilm_animation_iter_get_type())
G_DECLARE_FINAL_TYPE(VornfilmAnimationIter, vornfilm_animation_iter, VORNFILM, ANIMATION_ITER,
                     GdkPixbufAnimationIter)
G_END_DECLS

struct _VornfilmAnimationIter {
    GdkPixbufAnimationIter parent;
    VornfilmAnimation *animation; // a reference
    gint64 startUs;               // when frame 0 began
    gint64 positionMs;            // time since then, within one run of the film
    int32_t frame;
    GdkPixbuf *pixbuf; // null until asked for
    // The frame whose picture pixbuf holds, or -1 before one is drawn. It can lag behind frame,
    // since advance moves without drawing.
    int32_t drawnFrame;
};

G_DEFINE_TYPE(VornfilmAnimationIter, vornfilm_animation_iter, GDK_TYPE_PIXBUF_ANIMATION_ITER)

// gdk-pixbuf's animation interface still passes times as GTimeVal.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

static gint64 TimeUs(const GTimeVal *time) {
    if (time) return gint64(time->tv_sec) * G_USEC_PER_SEC + time->tv_usec;
    return g_get_real_time();
}

// Works from the start time, not from the last call, so late or skipped calls add no drift. With a
// period of 100 ms and 5 frames, a run is 500 ms; 1230 ms after the start the position is 230 and
// the frame 2. The result tells whether the frame differs from the one at the last call.
static gboolean vornfilm_animation_iter_advance(GdkPixbufAnimationIter *base, const GTimeVal *current) {
    VornfilmAnimationIter *iter = VORNFILM_ANIMATION_ITER(base);
    const FilmFrames &frames = *iter->animation->frames;
    gint64 now = TimeUs(current);
    // A clock set back starts the film again, as GIFs do.
    if (now < iter->startUs) iter->startUs = now;
    // Held in 64 bits so that a long film's run cannot overflow. The modulo and division below
    // need a period and a frame count above zero.
    const gint64 period = frames.PeriodMs(), run = period * frames.FrameCount();
    iter->positionMs = ((now - iter->startUs) / 1000) % run;
    const int32_t frame = int32_t(iter->positionMs / period);
    const bool changed = frame != iter->frame;
    iter->frame = frame;
    return changed;
}

G_GNUC_END_IGNORE_DEPRECATIONS

static int vornfilm_animation_iter_get_delay_time(GdkPixbufAnimationIter *base) {
    // Measured from the last advance, not from the present moment: at position 230 with a period
    // of 100 ms, 100 - 30 leaves 70 ms.
    VornfilmAnimationIter *iter = VORNFILM_ANIMATION_ITER(base);
    const FilmFrames &frames = *iter->animation->frames;
    if (frames.FrameCount() == 1) return -1; // a still: shown for ever
    // What is left of this frame's period.
    return int(frames.PeriodMs() - iter->positionMs % frames.PeriodMs());
}

// The iterator or its animation keeps ownership of the picture returned. One pixbuf serves all
// frames after the first, so a caller that holds on to it sees it change at a later draw; whoever
// needs a lasting picture must copy it. If there is no memory for that pixbuf, frame 0 stands in.
static GdkPixbuf *vornfilm_animation_iter_get_pixbuf(GdkPixbufAnimationIter *base) {
    VornfilmAnimationIter *iter = VORNFILM_ANIMATION_ITER(base);
    if (iter->frame == 0) return iter->animation->first;
    if (!iter->pixbuf) iter->pixbuf = NewFramePixbuf(*iter->animation->frames, nullptr);
    if (!iter->pixbuf) return iter->animation->first;
    // Repeated calls for the same frame skip the drawing. When drawing fails, drawnFrame keeps its
    // old value, so the next call tries again.
    if (iter->drawnFrame != iter->frame && DrawInto(*iter->animation->frames, iter->frame, iter->pixbuf))
        iter->drawnFrame = iter->frame;
    return iter->pixbuf;
}

static gboolean vornfilm_animation_iter_on_currently_loading_frame(GdkPixbufAnimationIter *) {
    return FALSE; // the whole film is loaded before the animation exists
}

static void vornfilm_animation_iter_finalize(GObject *object) {
    VornfilmAnimationIter *iter = VORNFILM_ANIMATION_ITER(object);
    g_clear_object(&iter->pixbuf);
    // Drops the reference taken in get_iter; if it was the last one, the animation and its film
    // are freed here.
    g_clear_object(&iter->animation);
    // The parent's finalize comes last, once the fields of this type are released.
    G_OBJECT_CLASS(vornfilm_animation_iter_parent_class)->finalize(object);
}

static void vornfilm_animation_iter_class_init(VornfilmAnimationIterClass *klass) {
    G_OBJECT_CLASS(klass)->finalize = vornfilm_animation_iter_finalize;
    GdkPixbufAnimationIterClass *iter = GDK_PIXBUF_ANIMATION_ITER_CLASS(klass);
    iter->get_delay_time = vornfilm_animation_iter_get_delay_time;
    iter->get_pixbuf = vornfilm_animation_iter_get_pixbuf;
    iter->on_currently_loading_frame = vornfilm_animation_iter_on_currently_loading_frame;
    iter->advance = vornfilm_animation_iter_advance;
}

// GObject has zeroed the other fields, so an iterator starts at frame 0 with no pixbuf of its own.
// -1 matches no frame.
static void vornfilm_animation_iter_init(VornfilmAnimationIter *iter) {
    iter->drawnFrame = -1;
}

// ---- The animation ----

static gboolean vornfilm_animation_is_static_image(GdkPixbufAnimation *base) {
    return VORNFILM_ANIMATION(base)->frames->FrameCount() == 1;
}

// The picture stays the animation's; a caller that keeps it longer must take a reference.
static GdkPixbuf *vornfilm_animation_get_static_image(GdkPixbufAnimation *base) {
    return VORNFILM_ANIMATION(base)->first;
}

static void vornfilm_animation_get_size(GdkPixbufAnimation *base, int *width, int *height) {
    const FilmFrames &frames = *VORNFILM_ANIMATION(base)->frames;
    if (width) *width = frames.Width();
    if (height) *height = frames.Height();
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

static GdkPixbufAnimationIter *vornfilm_animation_get_iter(GdkPixbufAnimation *base, const GTimeVal *start) {
    auto *iter = static_cast<VornfilmAnimationIter *>(g_object_new(VORNFILM_TYPE_ANIMATION_ITER, nullptr));
    // Keeps the film alive while the iterator exists, even if the viewer lets go of the animation
    // first.
    iter->animation = VORNFILM_ANIMATION(g_object_ref(base));
    iter->startUs = TimeUs(start);
    return GDK_PIXBUF_ANIMATION_ITER(iter);
}

G_GNUC_END_IGNORE_DEPRECATIONS

static void vornfilm_animation_finalize(GObject *object) {
    VornfilmAnimation *animation = VORNFILM_ANIMATION(object);
    g_clear_object(&animation->first);
    // No iterator can still be drawing from the film, as each holds a reference that would have
    // kept the animation from being finalized.
    delete animation->frames;
    animation->frames = nullptr;
    G_OBJECT_CLASS(vornfilm_animation_parent_class)->finalize(object);
}

static void vornfilm_animation_class_init(VornfilmAnimationClass *klass) {
    G_OBJECT_CLASS(klass)->finalize = vornfilm_animation_finalize;
    GdkPixbufAnimationClass *animation = GDK_PIXBUF_ANIMATION_CLASS(klass);
    animation->is_static_image = vornfilm_animation_is_static_image;
    animation->get_static_image = vornfilm_animation_get_static_image;
    animation->get_size = vornfilm_animation_get_size;
    animation->get_iter = vornfilm_animation_get_iter;
}

// Both fields stay null here; vornfilm_animation_new fills them before it hands the object out.
static void vornfilm_animation_init(VornfilmAnimation *) {}

// The steps that report failure come before the object is created, so the methods above can use
// frames and first without checking them. On failure the unique_ptr frees the film.
VornfilmAnimation *vornfilm_animation_new(std::unique_ptr<FilmFrames> frames, GError **error) {
    GdkPixbuf *first = NewFramePixbuf(*frames, error);
    if (!first) return nullptr;
    if (!DrawInto(*frames, 0, first)) {
        g_object_unref(first);
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "not enough memory to decode the film's first frame");
        return nullptr;
    }
    auto *animation = static_cast<VornfilmAnimation *>(g_object_new(VORNFILM_TYPE_ANIMATION, nullptr));
    animation->frames = frames.release();
    animation->first = first;
    return animation;
}

GdkPixbuf *vornfilm_animation_first_frame(VornfilmAnimation *animation) {
    return animation->first;
}
