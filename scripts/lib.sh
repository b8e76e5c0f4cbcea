# Shared by scripts/test.sh and its stages: package installation and test
# counting. Sourced, never run.

log() { printf '\n==> %s\n' "$*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages that are not installed yet. Names may carry an
# architecture (wine32:i386); the architecture is added first when missing.
install_missing() {
  local missing=() pkg arch
  local -A seen=()
  for pkg in "$@"; do
    [ -n "${seen[$pkg]:-}" ] && continue
    seen[$pkg]=1
    if [[ $pkg == *:* ]]; then
      arch=${pkg#*:}
      if ! dpkg --print-foreign-architectures | grep -qx "$arch" && [ "$(dpkg --print-architecture)" != "$arch" ]; then
        as_root dpkg --add-architecture "$arch"
        VORNFILM_APT_UPDATED=
      fi
    fi
    if ! dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  # apt's and dpkg's progress goes to a log, shown only when they fail.
  local apt_log status=0
  apt_log=$(mktemp)
  if [ -z "${VORNFILM_APT_UPDATED:-}" ]; then
    as_root apt-get -o DPkg::Lock::Timeout=900 update -qq >"$apt_log" 2>&1 || status=$?
    VORNFILM_APT_UPDATED=1
  fi
  # Waits for another apt run (a second checkout testing at the same time)
  # rather than failing on the dpkg lock.
  [ $status -ne 0 ] || as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install \
    -y -qq --no-install-recommends "${missing[@]}" >>"$apt_log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    cat "$apt_log" >&2
    echo "installing the packages failed (apt-get exit status $status)" >&2
  fi
  rm -f "$apt_log"
  return $status
}

# Adds a stage's figures to the run's totals.
report_counts() { # passed failed
  printf '%s %s\n' "$1" "$2" >> "$VORNFILM_COUNTS"
}

# Runs ctest in a build folder and records how many tests passed and failed.
run_ctest() { # build-dir [ctest args...]
  local dir=$1 out status=0
  shift
  out=$(mktemp)
  ctest --test-dir "$dir" --output-on-failure -j "${JOBS:-2}" "$@" 2>&1 | tee "$out" || status=$?
  local line total failed
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$out" | tail -n 1 || true)
  if [ -n "$line" ]; then
    failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    report_counts $((total - failed)) "$failed"
  else
    report_counts 0 1
    status=1
  fi
  rm -f "$out"
  return $status
}
