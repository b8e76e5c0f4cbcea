# The plugins of image viewers and players, each in a Debian package of its own when its
# option is on; included by VornfilmDebian.cmake.
#   gdk-pixbuf-loader-vornfilm         the gdk-pixbuf loader (VORNFILM_GDK_PIXBUF=ON)
#   qt5-image-formats-plugin-vornfilm  the Qt 5 image plugin (VORNFILM_QT=ON)
#   qt6-image-formats-plugin-vornfilm  the Qt 6 image plugin (VORNFILM_QT=ON, with Qt 6 found)
#   vlc-plugin-vornfilm                the VLC module (VORNFILM_VLC=ON)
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

# The VLC module (VORNFILM_VLC=ON), in VLC's own plugin folder, whose cache
# libvlc-bin renews by a trigger on that folder. Its entry point is VLC
# 3.0's, which Debian's libvlccore provides as vlc-plugin-abi-3-0-0f; VLC
# decodes its pictures and sound with the raw decoders of vlc-plugin-base.
vornfilm_debian_package(GROUP vlc NAME vlc-plugin-vornfilm COMPONENTS vlc SECTION video
  DEPENDS vlc-plugin-abi-3-0-0f RECOMMENDS vlc-plugin-base
  SUMMARY "animation film playback library - VLC module"
  DESCRIPTION "Plays vornfilm films with their sound in VLC 3: a demuxer that hands VLC each
    frame as a raw picture and the soundtrack as raw sound, seekable by time.")
