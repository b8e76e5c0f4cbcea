# The Python module: built with VORNFILM_PYTHON=ON, tested with pytest under
# Debian's own python3.
APT_PACKAGES=(cmake make g++ pkg-config libasound2-dev libgif-dev pybind11-dev python3-dev python3-numpy python3-pil python3-pytest)

stage_main() {
  local dir=$BUILD_ROOT/python python=/usr/bin/python3
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNFILM_WERROR=ON -DVORNFILM_PYTHON=ON \
    -DVORNFILM_TESTS=OFF -DVORNFILM_TOOLS=OFF -DPython_EXECUTABLE=$python
  cmake --build "$dir" -j "$JOBS" --target vornfilm_python
  local report=$dir/pytest-report.xml status=0
  rm -f "$report"
  VORNFILM_AUDIO=null PYTHONPATH=$dir/python PYTHONDONTWRITEBYTECODE=1 \
    $python -m pytest -p no:cacheprovider -q --junitxml="$report" "$ROOT/python/tests" || status=$?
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
  return $status
}
