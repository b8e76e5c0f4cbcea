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
# film_decode_bench also decodes the films that the native vornfilm program
# makes from the pictures of ../shared/testdata (the animation and the two
# photos; VORNFILM_TESTDATA names another folder), wine and native taking
# turns for --rounds rounds, and ends with the wine / native time of each
# decode and whether both builds decoded the films' frames alike.
#   bash bench/scripts/wine_benchmarks.sh [--repetitions N] [--rounds N] [--filter REGEX] [--cpu N] [--no-native]
# Google Benchmark for mingw (and for -m32) is built from Debian's source
# package (fetched once with apt-get source into build/wine-bench, through a
# source list of its own; nothing of the system's apt setup changes).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WORK=$ROOT/build/wine-bench
REPS=5 ROUNDS=2 FILTER=. NATIVE=yes PIN=()
while [ $# -gt 0 ]; do
  case $1 in
    --repetitions) REPS=$2; shift 2 ;;
    --rounds) ROUNDS=$2; shift 2 ;;
    --filter) FILTER=$2; shift 2 ;;
    --cpu) PIN=(taskset -c "$2"); shift 2 ;;
    --no-native) NATIVE=no; shift ;;
    *) echo "usage: $0 [--repetitions N] [--rounds N] [--filter REGEX] [--cpu N] [--no-native]"; exit 2 ;;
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
# The films of the test pictures, made by the native program where it builds.
FILMS=$WORK/films TESTDATA=${VORNFILM_TESTDATA:-$ROOT/../shared/testdata}
rm -rf "$FILMS" && mkdir -p "$FILMS"
if cmake -S "$ROOT" -B "$WORK/native-program" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNFILM_TESTS=OFF \
  > "$WORK/native-program-configure.log" 2>&1 &&
  cmake --build "$WORK/native-program" -j "$JOBS" --target vornfilm_program > "$WORK/native-program-build.log" 2>&1; then
  for gif in muybridge harvesters hibiscus.regular; do
    [ -f "$TESTDATA/$gif.gif" ] &&
      "$WORK/native-program/bin/vornfilm" make -o "$FILMS/$gif.film" --gif "$TESTDATA/$gif.gif" -y > /dev/null
  done
fi
[ -n "$(ls "$FILMS")" ] || echo "no films of the test pictures: the vornfilm program did not build, or $TESTDATA is missing"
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
  sed 's/\x1b\[[0-9;]*m//g' "$1" | { grep '_median' || true; } | sed 's/_median//'
}
# "NAME TIME-IN-NS" for each median line.
median_ns() { # output-of-a-benchmark-run
  medians "$1" | awk '{name = $1; i = 2; while (i <= NF && $i !~ /^[0-9.]+$/) name = name " " $(i++);
    u = $(i + 1); m = u == "us" ? 1e3 : u == "ms" ? 1e6 : u == "s" ? 1e9 : 1; print name "\t" $i * m}'
}

run_wine() { # bench output-file args...
  local bench=$1 out=$2
  shift 2
  (cd "$WORK/windows/bin" && VORNFILM_BENCH_FILMS="$(winepath -w "$FILMS")" "${PIN[@]}" wine "./$bench.exe" "$@") \
    > "$out" 2> "${out%.txt}.err"
}
run_native() { # bench output-file args...
  local bench=$1 out=$2
  shift 2
  VORNFILM_BENCH_FILMS="$FILMS" "${PIN[@]}" "$WORK/native/bench/$bench" "$@" > "$out" 2> "${out%.txt}.err"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors; repetitions $REPS (medians)"
for bench in $BENCHES; do
  args=(--benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true --benchmark_filter="$FILTER"
    --benchmark_color=false)
  rounds=1
  [ $bench = film_decode_bench ] && rounds=$ROUNDS
  for round in $(seq "$rounds"); do
    suffix=$([ "$rounds" -gt 1 ] && echo ".$round" || true)
    echo
    echo "== $bench, 32-bit build under wine${suffix:+, round $round}"
    run_wine $bench "$WORK/$bench.wine$suffix.txt" "${args[@]}" || { cat "$WORK/$bench.wine$suffix.err"; exit 1; }
    # A filter that matches none of this program's benchmarks is no failure.
    grep -q 'Failed to match any benchmarks' "$WORK/$bench.wine$suffix.err" && { echo "(none match)"; continue 2; }
    medians "$WORK/$bench.wine$suffix.txt"
    if [ $NATIVE = yes ]; then
      echo "== $bench, native $(uname -m)${suffix:+, round $round}"
      run_native $bench "$WORK/$bench.native$suffix.txt" "${args[@]}"
      medians "$WORK/$bench.native$suffix.txt"
    fi
  done
  if [ $I686 = yes ] && [[ " $I686_BENCHES " == *" $bench "* ]]; then
    echo "== $bench, native i686"
    "$WORK/native-i686/bench/$bench" "${args[@]}" > "$WORK/$bench.i686.txt" 2> "$WORK/$bench.i686.err"
    medians "$WORK/$bench.i686.txt"
  fi
done

# Decode under wine against native: the mean over the rounds of each build's
# median time, and their ratio; then the films' frame digests of both builds.
if [ $NATIVE = yes ] && ls "$WORK"/film_decode_bench.native*.txt > /dev/null 2>&1; then
  echo
  echo "== decode, wine / native (mean of $ROUNDS rounds' medians)"
  for f in "$WORK"/film_decode_bench.wine*.txt; do median_ns "$f" | sed 's/^/wine\t/'; done > "$WORK/decode-times.txt"
  for f in "$WORK"/film_decode_bench.native*.txt; do median_ns "$f" | sed 's/^/native\t/'; done >> "$WORK/decode-times.txt"
  awk -F'\t' '$2 ~ /^film\// {sum[$1, $2] += $3; n[$1, $2]++; names[$2] = 1}
    END {printf "%-36s %12s %12s %8s\n", "decode", "wine us", "native us", "ratio";
      for (name in names) if (n["wine", name] && n["native", name]) {
        w = sum["wine", name] / n["wine", name]; v = sum["native", name] / n["native", name];
        printf "%-36s %12.1f %12.1f %8.2f\n", name, w / 1e3, v / 1e3, w / v}}' "$WORK/decode-times.txt" | sort
  wine_digests=$(grep -h 'frames digest' "$WORK"/film_decode_bench.wine*.txt | tr -d '\r' | sort -u)
  native_digests=$(grep -h 'frames digest' "$WORK"/film_decode_bench.native*.txt | sort -u)
  if [ -z "$native_digests" ]; then
    echo "no films decoded"
  elif [ "$wine_digests" = "$native_digests" ]; then
    echo "the films' frames: the same digests from both builds ($(wc -l <<<"$native_digests") films)"
  else
    echo "the films' frames DIFFER between the builds:"
    diff <(echo "$wine_digests") <(echo "$native_digests") || true
    exit 1
  fi
fi
