# The image viewers' plugins, each in a Debian package of its own when its
# option is on; included by VornfilmDebian.cmake.
#   gdk-pixbuf-loader-vornfilm  the gdk-pixbuf loader (VORNFILM_GDK_PIXBUF=ON)
# gdk-pixbuf's own package refreshes its loaders cache by a trigger on the
# loaders folder, so the package needs no scripts of its own. gdk-pixbuf
# picks a loader by the file's MIME type, which the program's package holds.
vornfilm_debian_package(GROUP gdk_pixbuf NAME gdk-pixbuf-loader-vornfilm COMPONENTS gdk_pixbuf SECTION graphics
  DEPENDS "vornfilm (= ${PROJECT_VERSION}-1)" shared-mime-info
  SUMMARY "animation film playback library - gdk-pixbuf loader"
  DESCRIPTION "Opens vornfilm films in GTK image viewers and thumbnailers: as animations
    that loop at the film's frame period, and as still images of the first frame.")
