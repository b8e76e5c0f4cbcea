# The image viewers' plugins, each in a Debian package of its own when its
# option is on; included by VornfilmDebian.cmake.
#   gdk-pixbuf-loader-vornfilm         the gdk-pixbuf loader (VORNFILM_GDK_PIXBUF=ON)
#   qt5-image-formats-plugin-vornfilm  the Qt 5 image plugin (VORNFILM_QT=ON)
#   qt6-image-formats-plugin-vornfilm  the Qt 6 image plugin (VORNFILM_QT=ON, with Qt 6 found)
# gdk-pixbuf's own package refreshes its loaders cache by a trigger on the
# loaders folder, so the package needs no scripts of its own. gdk-pixbuf
# picks a loader by the file's MIME type, which the program's package holds.
vornfilm_debian_package(GROUP gdk_pixbuf NAME gdk-pixbuf-loader-vornfilm COMPONENTS gdk_pixbuf SECTION graphics
  DEPENDS "vornfilm (= ${PROJECT_VERSION}-1)" shared-mime-info
  SUMMARY "animation film playback library - gdk-pixbuf loader"
  DESCRIPTION "Opens vornfilm films in GTK image viewers and thumbnailers: as animations
    that loop at the film's frame period, and as still images of the first frame.")

# The Qt image plugins, one package for each Qt (VORNFILM_QT=ON), in Qt's
# own plugin folder.
foreach(major IN ITEMS 5 6)
  vornfilm_debian_package(GROUP qt${major} NAME qt${major}-image-formats-plugin-vornfilm COMPONENTS qt${major}
    SECTION graphics
    SUMMARY "animation film playback library - Qt ${major} image plugin"
    DESCRIPTION "Opens vornfilm films in Qt ${major} applications that read images, KDE's
      viewers among them: QImageReader reads every frame with its delay, and QMovie
      plays the film, looping at its frame period.")
endforeach()
