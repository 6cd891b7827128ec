# Wall-clock phases for the set-up and test scripts: `phase_begin NAME` ... `phase_end`, and
# `phase_report` prints one line per phase. The phases are kept in a file named by KORVANE_PHASES,
# so scripts/setup, run from scripts/test, adds its phases to the same report.
if [ -z "${KORVANE_PHASES:-}" ]; then
  KORVANE_PHASES="$(mktemp -t korvane-phases.XXXXXX)"
  trap 'rm -f "$KORVANE_PHASES"' EXIT
fi
export KORVANE_PHASES
_phase_name=""
_phase_start=0

phase_begin() {
  _phase_name="$1"
  _phase_start=$(date +%s)
}

phase_end() {
  local status="${1:-ok}"
  [ -n "$_phase_name" ] || return 0
  printf '%s\t%s\t%s\n' "$_phase_name" "$(($(date +%s) - _phase_start))" "$status" >>"$KORVANE_PHASES"
  _phase_name=""
}

phase_report() {
  local total=0 name seconds status
  echo "== wall time of each phase =="
  while IFS=$'\t' read -r name seconds status; do
    printf '  %-32s %5d s  %s\n' "$name" "$seconds" "$status"
    total=$((total + seconds))
  done <"$KORVANE_PHASES"
  printf '  %-32s %5d s\n' "total" "$total"
}
