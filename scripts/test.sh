#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, builds vornfilm and runs
# every test. Each stage lives in scripts/test.d/ and declares the packages
# it needs in APT_PACKAGES; a stage's stage_main does the work.
#   bash scripts/test.sh            all stages
#   bash scripts/test.sh native     only stages whose file name contains "native"
set -euo pipefail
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

packages=()
for stage in "${stages[@]}"; do
  packages+=($(APT_PACKAGES=(); source "$stage"; echo "${APT_PACKAGES[@]:-}"))
done
install_missing "${packages[@]}"

failed_stages=()
for stage in "${stages[@]}"; do
  name=$(basename "$stage" .sh)
  if ! grep -q '^stage_main' "$stage"; then continue; fi
  log "stage $name"
  counted=$(wc -l < "$VORNFILM_COUNTS")
  # Not under "if": bash ignores set -e inside a tested command.
  set +e
  (set -euo pipefail; source "$stage"; cd "$ROOT"; stage_main)
  status=$?
  set -e
  if [ $status -ne 0 ]; then
    failed_stages+=("$name")
    log "stage $name FAILED"
    # A stage that broke before its tests counts as one failure.
    if ! awk -v from="$counted" 'NR > from && $2 > 0 {found = 1} END {exit !found}' "$VORNFILM_COUNTS"; then
      report_counts 0 1
    fi
  fi
done

read -r passed failed < <(awk '{p += $1; f += $2} END {print p + 0, f + 0}' "$VORNFILM_COUNTS")
rm -f "$VORNFILM_COUNTS"
if [ ${#failed_stages[@]} -gt 0 ]; then
  printf '\nfailed stages: %s\n' "${failed_stages[*]}"
fi
printf '\ntests: %d passed, %d failed\n' "$passed" "$failed"
[ ${#failed_stages[@]} -eq 0 ] && [ "$failed" -eq 0 ]
