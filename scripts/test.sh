#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, builds vornfilm and runs
# every test. Each stage lives in scripts/test.d/ and declares the packages
# it needs in APT_PACKAGES; a stage's stage_main does the work.
#   bash scripts/test.sh            all stages
#   bash scripts/test.sh native     only stages whose file name contains "native"
#   bash scripts/test.sh --verbose  every stage's whole output as it runs
# Without --verbose each stage prints one line; its whole output goes to
# build/logs/STAGE.log and is shown when the stage fails.
set -euo pipefail
verbose=
if [ "${1:-}" = --verbose ] || [ "${1:-}" = -v ]; then
  verbose=1
  shift
fi
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ROOT
export BUILD_ROOT=${VORNFILM_BUILD_ROOT:-$ROOT/build}
export JOBS=${JOBS:-$(nproc)}
export VORNFILM_COUNTS=$(mktemp)
source "$ROOT/scripts/lib.sh"

# A stage without stage_main only declares packages that other stages build
# with, so it is always taken.
stages=()
for stage in "$ROOT"/scripts/test.d/*.sh; do
  if [ -n "${1:-}" ] && [[ $(basename "$stage") != *"$1"* ]] && grep -q '^stage_main' "$stage"; then
    continue
  fi
  stages+=("$stage")
done

# A name that picks no stage with work is a mistake, not an empty run.
if [ -n "${1:-}" ]; then
  picked=0 all=()
  for stage in "$ROOT"/scripts/test.d/*.sh; do
    grep -q '^stage_main' "$stage" && all+=("$(basename "$stage" .sh)")
  done
  for stage in "${stages[@]}"; do
    if grep -q '^stage_main' "$stage"; then picked=1; fi
  done
  if [ $picked -eq 0 ]; then
    echo "no stage is named like '$1'; the stages are: ${all[*]}" >&2
    exit 2
  fi
fi

packages=()
for stage in "${stages[@]}"; do
  packages+=($(APT_PACKAGES=(); source "$stage"; echo "${APT_PACKAGES[@]:-}"))
done
install_missing "${packages[@]}"

failed_stages=()
logs=$BUILD_ROOT/logs
mkdir -p "$logs"
for stage in "${stages[@]}"; do
  name=$(basename "$stage" .sh)
  if ! grep -q '^stage_main' "$stage"; then continue; fi
  counted=$(wc -l < "$VORNFILM_COUNTS")
  started=$SECONDS
  stage_log=$logs/$name.log
  # Not under "if": bash ignores set -e inside a tested command.
  set +e
  if [ -n "$verbose" ]; then
    log "stage $name"
    (set -euo pipefail; source "$stage"; cd "$ROOT"; stage_main) 2>&1 | tee "$stage_log"
    status=${PIPESTATUS[0]}
  else
    printf '%-14s ' "$name"
    (set -euo pipefail; source "$stage"; cd "$ROOT"; stage_main) > "$stage_log" 2>&1
    status=$?
  fi
  set -e
  read -r stage_passed stage_failed < <(awk -v from="$counted" 'NR > from {p += $1; f += $2} END {print p + 0, f + 0}' "$VORNFILM_COUNTS")
  if [ $status -ne 0 ]; then
    failed_stages+=("$name")
    # A stage that broke before its tests counts as one failure.
    if [ "$stage_failed" -eq 0 ]; then
      report_counts 0 1
      stage_failed=1
    fi
  fi
  summary="$stage_passed passed, $stage_failed failed, $((SECONDS - started)) s"
  if [ -n "$verbose" ]; then
    log "stage $name $([ $status -eq 0 ] && echo passed || echo FAILED) ($summary)"
  elif [ $status -eq 0 ]; then
    echo "passed ($summary)"
  else
    echo "FAILED ($summary); its output, also in $stage_log:"
    cat "$stage_log"
  fi
done

read -r passed failed < <(awk '{p += $1; f += $2} END {print p + 0, f + 0}' "$VORNFILM_COUNTS")
rm -f "$VORNFILM_COUNTS"
if [ ${#failed_stages[@]} -gt 0 ]; then
  printf '\nfailed stages: %s\n' "${failed_stages[*]}"
fi
printf '\ntests: %d passed, %d failed\n' "$passed" "$failed"
[ ${#failed_stages[@]} -eq 0 ] && [ "$failed" -eq 0 ]
