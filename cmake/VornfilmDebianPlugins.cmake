# The image viewers' plugins, each in a Debian package of its own when its
# option is on; included by VornfilmDebian.cmake.
#   vornfilm-pixbuf-loader  the gdk-pixbuf loader (VORNFILM_GDK_PIXBUF=ON)
# gdk-pixbuf's own package refreshes its loaders cache by a trigger on the
# loaders folder, so the package needs no scripts of its own.
set(CPACK_COMPONENT_GDK_PIXBUF_GROUP gdk_pixbuf)
set(CPACK_DEBIAN_GDK_PIXBUF_PACKAGE_NAME vornfilm-pixbuf-loader)
set(CPACK_DEBIAN_GDK_PIXBUF_PACKAGE_SECTION graphics)
# gdk-pixbuf picks a loader by the file's MIME type, which the program's
# package installs.
set(CPACK_DEBIAN_GDK_PIXBUF_PACKAGE_DEPENDS
  "libvornfilm${PROJECT_VERSION_MAJOR} ${vornfilm_exact}, vornfilm ${vornfilm_exact}, shared-mime-info")
set(CPACK_DEBIAN_GDK_PIXBUF_DESCRIPTION "vornfilm: gdk-pixbuf loader
 Opens vornfilm films in GTK image viewers and thumbnailers: as
 animations that loop at the film's frame period, and as still images
 of the first frame.")
