# What the vornfilm program needs to build and to be tested end to end (built
# and run by the native stage): its libraries, a virtual X display for play,
# ffmpeg for video export, groff to read the man page the build makes, and
# Pillow to read exported GIFs and PNGs a second way.
APT_PACKAGES=(libspng-dev libdeflate-dev libgif-dev libsndfile1-dev libsoxr-dev libmagickcore-6.q16-dev libsdl2-dev libcli11-dev nlohmann-json3-dev
  pkg-config xvfb imagemagick ffmpeg groff-base python3-pil)
