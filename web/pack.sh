#!/usr/bin/env bash
# Makes the npm package of the film element, vorn-film-VERSION.tgz, in
# $VORNFILM_BUILD_ROOT/web (default build/web): the element's ES module and
# its WebAssembly as web/build.sh builds them (built first), the TypeScript
# declarations and README of web/npm, the licence, and the project's version.
#   bash web/pack.sh            builds, packs and prints the tarball's path
#   bash web/pack.sh --built    packs what web/build.sh built last
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_ROOT=${VORNFILM_BUILD_ROOT:-$ROOT/build}
OUT=$BUILD_ROOT/web

[ "${1:-}" = --built ] || bash "$ROOT/web/build.sh" >&2
# The version is written once, in project() of CMakeLists.txt.
version=$(sed -nE 's/^project\(vornfilm VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' "$ROOT/CMakeLists.txt")
[ -n "$version" ] || { echo "pack.sh: no version in CMakeLists.txt" >&2; exit 1; }

package=$OUT/npm-package
rm -rf "$package"
mkdir -p "$package"
cp "$OUT/dist/vorn-film.js" "$OUT/dist/vorn-film.wasm" "$ROOT/web/npm/vorn-film.d.ts" "$ROOT/web/npm/README.md" \
  "$ROOT/LICENSE" "$package/"
node -e '
  const fs = require("fs");
  const [from, to, version] = process.argv.slice(1);
  const manifest = JSON.parse(fs.readFileSync(from, "utf8"));
  fs.writeFileSync(to, JSON.stringify({ name: manifest.name, version, ...manifest }, null, 2) + "\n");
' "$ROOT/web/npm/package.json" "$package/package.json" "$version"
tarball=$(cd "$package" && npm pack --pack-destination "$OUT" --loglevel=error --json | node -e '
  let text = ""; process.stdin.on("data", (d) => (text += d)).on("end", () => console.log(JSON.parse(text)[0].filename));
')
echo "$OUT/$tarball"
