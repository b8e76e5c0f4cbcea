# The Python module: built with VORNFILM_PYTHON=ON, tested with pytest under
# Debian's own python3; then built and installed by pip into a scratch
# folder, which must leave nothing behind in the source tree.
APT_PACKAGES=(cmake make g++ pkg-config libasound2-dev libmagickcore-6.q16-dev pybind11-dev python3-dev python3-numpy python3-pil
  libspng-dev libdeflate-dev libsndfile1-dev libsoxr-dev nlohmann-json3-dev
  python3-pytest python3-pip python3-setuptools python3-wheel)

stage_main() {
  local dir=$BUILD_ROOT/python python=/usr/bin/python3
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNFILM_WERROR=ON -DVORNFILM_PYTHON=ON \
    -DVORNFILM_TESTS=OFF -DVORNFILM_STRICT_HANDLES=ON -DVORNFILM_TOOLS=OFF -DPython_EXECUTABLE=$python
  cmake --build "$dir" -j "$JOBS" --target vornfilm_python
  local report=$dir/pytest-report.xml status=0
  rm -f "$report"
  VORNFILM_AUDIO=null PYTHONPATH=$dir/python PYTHONDONTWRITEBYTECODE=1 \
    $python -m pytest -p no:cacheprovider -q --junitxml="$report" --basetemp="$dir/pytest-tmp" \
    "$ROOT/python/tests" || status=$?
  local counts
  counts=$($python - "$report" <<'PY' || echo "0 1"
import sys
import xml.etree.ElementTree as ET
suite = ET.parse(sys.argv[1]).getroot()
suite = suite if suite.tag == "testsuite" else suite.find("testsuite")
total, failed = int(suite.get("tests")), int(suite.get("failures")) + int(suite.get("errors"))
print(total - failed - int(suite.get("skipped")), failed)
PY
)
  report_counts $counts
  pip_install_leaves_nothing "$python" || status=1
  return $status
}

# `pip install --no-build-isolation ./python`, into a scratch target so the
# machine's Python is left alone: the package imports from there, and the
# source tree has no file more or less than before.
pip_install_leaves_nothing() { # python
  local python=$1 target before after ok=0
  target=$(mktemp -d)
  before=$(cd "$ROOT/python" && find . | sort)
  if CMAKE_BUILD_PARALLEL_LEVEL=$JOBS $python -m pip install -q --root-user-action=ignore --no-build-isolation --no-deps --target "$target" \
    "$ROOT/python" && PYTHONPATH=$target $python -c "
import sys, numpy as np, vornfilm
assert vornfilm.__file__.startswith(sys.argv[1]), vornfilm.__file__
film = vornfilm.open(vornfilm.encode([np.zeros((2, 3), np.uint8)]))
assert film.size == (3, 2) and vornfilm.__version__
" "$target"; then
    ok=1
  else
    echo "FAIL: pip install ./python"
  fi
  after=$(cd "$ROOT/python" && find . | sort)
  if [ "$before" != "$after" ]; then
    echo "FAIL: pip install left files in python/:"
    diff <(echo "$before") <(echo "$after") | grep '^[<>]' | head
    ok=0
  fi
  rm -rf "$target"
  if [ $ok -eq 1 ]; then report_counts 1 0; else report_counts 0 1; return 1; fi
}
