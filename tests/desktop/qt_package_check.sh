#!/usr/bin/env bash
# The packaged Qt image plugin opens a film as Qt applications do: a small
# Qt program, built here, reads every frame with QImageReader.
#   bash tests/desktop/qt_package_check.sh MAJOR MODE ROOT FILM
# MODE "install": the package is installed in Qt's own plugin folder. MODE
# "extract": it is unpacked under ROOT, and QT_PLUGIN_PATH points there.
set -euo pipefail
major=$1 mode=$2 root=$3 film=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat > "$scratch/read.cpp" <<'CPP'
#include <QGuiApplication>
#include <QImageReader>
#include <cstdio>
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QImageReader reader(argv[1]);
    const QByteArray format = reader.format();
    const int count = reader.imageCount();
    int read = 0;
    while (!reader.read().isNull()) ++read;
    std::printf("%s %d %d %d\n", format.constData(), count, read, reader.nextImageDelay());
    return count > 1 && read == count && reader.loopCount() == -1 ? 0 : 1;
}
CPP
g++ -std=c++17 -fPIC "$scratch/read.cpp" -o "$scratch/read" $(pkg-config --cflags --libs "Qt${major}Gui")
if [ "$mode" != install ]; then
  plugin=$(find "$root" -path "*/qt$major/*/imageformats/libvornfilm.so" -print -quit)
  export QT_PLUGIN_PATH=$(dirname "$(dirname "$plugin")")
fi
out=$(QT_QPA_PLATFORM=offscreen "$scratch/read" "$film")
echo "Qt $major: $out"
[[ $out == "film "* ]]
