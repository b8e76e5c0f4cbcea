#!/usr/bin/env bash
# The benchmarks as the 32-bit Windows DLL runs them: plot_bench,
# film_decode_bench and sound_decode_bench cross-built with mingw-w64 beside
# vornfilm.dll and run under wine, with the native build's figures beside
# them. Ratios are within one run of one program (vs memcpy; giflib only
# natively, as Debian has none for mingw). gdi_stretch_bench is the platform
# layer's own StretchDIBits, which the DLL never uses (it draws with the
# system's GDI), built for 32-bit Windows from its sources and run under wine
# with wine's GDI drawing the same cases beside it. Where g++-multilib is
# installed, plot_bench and gdi_stretch_bench are also built as native
# 32-bit x86 Linux programs: the same 32-bit code without wine's runtime
# (and where perf can look into it).
#   bash bench/scripts/wine_benchmarks.sh [--repetitions N] [--filter REGEX] [--no-native]
# Google Benchmark for mingw (and for -m32) is built from Debian's source
# package (fetched once with apt-get source into build/wine-bench, through a
# source list of its own; nothing of the system's apt setup changes).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WORK=$ROOT/build/wine-bench
REPS=5 FILTER=. NATIVE=yes
while [ $# -gt 0 ]; do
  case $1 in
    --repetitions) REPS=$2; shift 2 ;;
    --filter) FILTER=$2; shift 2 ;;
    --no-native) NATIVE=no; shift ;;
    *) echo "usage: $0 [--repetitions N] [--filter REGEX] [--no-native]"; exit 2 ;;
  esac
done
for tool in i686-w64-mingw32-g++-posix wine cmake apt-get; do
  command -v $tool >/dev/null || { echo "needs $tool (apt-get install g++-mingw-w64-i686-posix wine wine32:i386 cmake)"; exit 1; }
done
JOBS=${JOBS:-4}
BENCHES="plot_bench gdi_stretch_bench film_decode_bench sound_decode_bench"
mkdir -p "$WORK"
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.ccache}

# Google Benchmark's sources, from the Debian release this machine runs.
gbench_prefix=$WORK/benchmark-prefix
if [ ! -f "$gbench_prefix/lib/cmake/benchmark/benchmarkConfig.cmake" ]; then
  if ! ls "$WORK"/src/benchmark_*.orig.tar.gz >/dev/null 2>&1; then
    mkdir -p "$WORK/src" "$WORK/apt/lists/partial"
    . /etc/os-release
    printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian %s main\n' \
      "$VERSION_CODENAME" > "$WORK/apt/sources.list"
    apt_options=(-o Dir::Etc::SourceList="$WORK/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
      -o Dir::State::Lists="$WORK/apt/lists" -o Debug::NoLocking=1)
    apt-get "${apt_options[@]}" update > "$WORK/apt/update.log"
    (cd "$WORK/src" && apt-get "${apt_options[@]}" source --download-only benchmark > "$WORK/apt/source.log" 2>&1)
  fi
  rm -rf "$WORK/benchmark-src" && mkdir -p "$WORK/benchmark-src"
  tar -xzf "$(ls "$WORK"/src/benchmark_*.orig.tar.gz | head -n 1)" -C "$WORK/benchmark-src" --strip-components=1
  cmake -S "$WORK/benchmark-src" -B "$WORK/benchmark-build" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-i686-w64-mingw32.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
    -DBUILD_SHARED_LIBS=OFF -DRUN_HAVE_STD_REGEX=0 -DRUN_HAVE_STEADY_CLOCK=0 \
    -DCMAKE_INSTALL_PREFIX="$gbench_prefix" > "$WORK/benchmark-configure.log"
  cmake --build "$WORK/benchmark-build" -j "$JOBS" > "$WORK/benchmark-build.log"
  cmake --install "$WORK/benchmark-build" > /dev/null
fi

# Native 32-bit x86, where the compilers can build for it (g++-multilib).
I686_FLAGS="-m32 -msse2 -mfpmath=sse" I686_BENCHES="plot_bench gdi_stretch_bench" I686=no
if [ $NATIVE = yes ] && echo 'int main() { return 0; }' | g++ -m32 -x c++ - -o "$WORK/m32-check" 2>/dev/null; then
  I686=yes
  gbench_i686_prefix=$WORK/benchmark-i686-prefix
  if [ ! -f "$gbench_i686_prefix/lib/cmake/benchmark/benchmarkConfig.cmake" ]; then
    if [ ! -f "$WORK/benchmark-src/CMakeLists.txt" ]; then
      mkdir -p "$WORK/benchmark-src"
      tar -xzf "$(ls "$WORK"/src/benchmark_*.orig.tar.gz | head -n 1)" -C "$WORK/benchmark-src" --strip-components=1
    fi
    cmake -S "$WORK/benchmark-src" -B "$WORK/benchmark-i686-build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_FLAGS="$I686_FLAGS" -DCMAKE_CXX_FLAGS="$I686_FLAGS" -DBENCHMARK_ENABLE_TESTING=OFF \
      -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBUILD_SHARED_LIBS=OFF \
      -DCMAKE_INSTALL_PREFIX="$gbench_i686_prefix" > "$WORK/benchmark-i686-configure.log"
    cmake --build "$WORK/benchmark-i686-build" -j "$JOBS" > "$WORK/benchmark-i686-build.log"
    cmake --install "$WORK/benchmark-i686-build" > /dev/null
  fi
elif [ $NATIVE = yes ]; then
  echo "no native 32-bit x86 build: g++ -m32 needs g++-multilib (apt-get install g++-multilib)"
fi

# The DLL and the benchmarks, as the Windows stage builds the DLL.
cmake -S "$ROOT" -B "$WORK/windows" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-i686-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNFILM_BENCH=ON -DVORNFILM_TESTS=OFF -DVORNFILM_TOOLS=OFF \
  -Dbenchmark_DIR="$gbench_prefix/lib/cmake/benchmark" > "$WORK/windows-configure.log"
cmake --build "$WORK/windows" -j "$JOBS" --target $BENCHES > "$WORK/windows-build.log"
if [ $NATIVE = yes ]; then
  cmake -S "$ROOT" -B "$WORK/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNFILM_BENCH=ON -DVORNFILM_TESTS=OFF \
    -DVORNFILM_TOOLS=OFF > "$WORK/native-configure.log"
  cmake --build "$WORK/native" -j "$JOBS" --target $BENCHES > "$WORK/native-build.log"
fi
if [ $I686 = yes ]; then
  # The 32-bit libraries of ALSA and giflib are not looked for: the benchmarks need neither.
  cmake -S "$ROOT" -B "$WORK/native-i686" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$I686_FLAGS" \
    -DCMAKE_CXX_FLAGS="$I686_FLAGS" -DVORNFILM_BENCH=ON -DVORNFILM_TESTS=OFF -DVORNFILM_TOOLS=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_ALSA=ON -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON \
    -Dbenchmark_DIR="$gbench_i686_prefix/lib/cmake/benchmark" > "$WORK/native-i686-configure.log"
  cmake --build "$WORK/native-i686" -j "$JOBS" --target $I686_BENCHES > "$WORK/native-i686-build.log"
fi

# A wine prefix of our own, no display, no sound card.
export WINEPREFIX=$WORK/wineprefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
[ -d "$WINEPREFIX" ] || wineboot -i > /dev/null 2>&1 < /dev/null
trap 'wineserver -k 2>/dev/null || true' EXIT

# The median line of each benchmark: name, times, iterations, counters (vs_memcpy...).
medians() { # output-of-a-benchmark-run
  sed 's/\x1b\[[0-9;]*m//g' "$1" | grep '_median' | sed 's/_median//'
}
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors; repetitions $REPS (medians)"
for bench in $BENCHES; do
  args=(--benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true --benchmark_filter="$FILTER"
    --benchmark_color=false)
  echo
  echo "== $bench, 32-bit build under wine"
  (cd "$WORK/windows/bin" && wine "./$bench.exe" "${args[@]}") > "$WORK/$bench.wine.txt" 2> "$WORK/$bench.wine.err" ||
    { cat "$WORK/$bench.wine.err"; exit 1; }
  medians "$WORK/$bench.wine.txt"
  if [ $NATIVE = yes ]; then
    echo "== $bench, native $(uname -m)"
    "$WORK/native/bench/$bench" "${args[@]}" > "$WORK/$bench.native.txt" 2> "$WORK/$bench.native.err"
    medians "$WORK/$bench.native.txt"
  fi
  if [ $I686 = yes ] && [[ " $I686_BENCHES " == *" $bench "* ]]; then
    echo "== $bench, native i686"
    "$WORK/native-i686/bench/$bench" "${args[@]}" > "$WORK/$bench.i686.txt" 2> "$WORK/$bench.i686.err"
    medians "$WORK/$bench.i686.txt"
  fi
done
