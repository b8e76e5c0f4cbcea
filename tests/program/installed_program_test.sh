#!/usr/bin/env bash
# `cmake --install` into a scratch prefix; the installed vornfilm must run
# with no library path set, finding its library by its own RPATH, and its man
# page be in share/man/man1, where man looks under a prefix.
#   bash tests/program/installed_program_test.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d /tmp/vornfilm-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" > /dev/null
env -u LD_LIBRARY_PATH "$prefix/bin/vornfilm" --version
ls "$prefix"/share/man/man1/vornfilm.1* > /dev/null 2>&1 || { echo "no man page in $prefix/share/man/man1"; exit 1; }
