#!/usr/bin/env bash
# The tuning source's own editor in the Ardour GUI, one Ardour start per case:
# - alone on its segment it is the master and opens on the editor page, drawn
#   at its base size plus the tooltip strip;
# - with another process holding the master registration on the same segment
#   it opens on the notice page with the re-initialise button (page 2 of the
#   frame), compared with the headless drawing of that page.
# Arguments: WORK_DIR BUNDLE LIBRARY_DIR PNG_COMPARE PAGE2_PNG MASTER_HOLDER
set -uo pipefail
tools="${SORVANE_HOST_TOOLS_DIR:?}/ardour"
work=$1 bundle=$2 libdir=$3 png_compare=$4 page2=$5 holder=$6
plugin="Sorvane Zirade"
# The master shows the tooltip strip below the base height; an editor that is
# not the master keeps the base height.
want_alone=992x750 want_held=992x702
holder_pid=
fail() { echo "FAIL: $*"; exit 1; }
cleanup() {
  [[ -n $holder_pid ]] && kill "$holder_pid" 2>/dev/null && wait "$holder_pid" 2>/dev/null
  rm -f "/dev/shm/sorvane-ardour-editor-$$-alone" "/dev/shm/sorvane-ardour-editor-$$-held"
}
trap cleanup EXIT
rm -rf -- "$work"
mkdir -p "$work"
export SORVANE_LIBRARY_DIR=$libdir

# Prints the WINDOW line of a gui_screenshot.sh run after checking what both cases share.
# Arguments: CASE
screenshot() {
  local name=$1 out line esize colours
  out=$(bash "$tools/gui_screenshot.sh" --session "$work/session" --work "$work" --out "$work/window-$name.png" \
          --editor-out "$work/editor-$name.png" --timeout 240 --settle 3) || fail "$name: gui_screenshot.sh exited $?"
  echo "$name: $out" >&2
  line=$(grep "^WINDOW id=[0-9]* title=T: $plugin (by [^)]*) \[VST3\] " <<<"$out") || fail "$name: no WINDOW line"
  esize=$(sed -n 's/.* editor_size=\([^ ]*\) .*/\1/p' <<<"$line")
  colours=$(sed -n 's/.* editor_colours=\([0-9]*\) .*/\1/p' <<<"$line")
  local want=want_$name
  [[ $esize == "${!want}" ]] || fail "$name: editor_size=$esize, want ${!want}"
  [[ ${colours:-0} -gt 1 ]] || fail "$name: editor_colours=${colours:-none}: the editor drew nothing"
}

# Alone: this instance registers as master.
export SORVANE_SHM_NAME=/sorvane-ardour-editor-$$-alone
bash "$tools/session.sh" --work "$work" --bundle "$bundle" --plugin "$plugin" --track midi --seconds 1 \
  >"$work/session.out" 2>&1 || { rc=$?; cat "$work/session.out"; fail "session.sh exited $rc"; }
screenshot alone
# The editor page is not the notice page.
if "$png_compare" "$work/editor-alone.png" "$page2" --tolerance 2 --max-pixels $((992 * 750 * 4 / 100)) >/dev/null 2>&1; then
  fail "alone: the editor shows the notice page"
fi

# Held: a headless tuning source in another process keeps the master role on the same segment.
export SORVANE_SHM_NAME=/sorvane-ardour-editor-$$-held
"$holder" >"$work/holder.out" 2>&1 &
holder_pid=$!
for _ in $(seq 300); do grep -q holding "$work/holder.out" 2>/dev/null && break; sleep 0.1; done
grep -q holding "$work/holder.out" || fail "the holder did not register: $(cat "$work/holder.out")"
screenshot held
# The notice page with its button: the headless drawing of page 2 but for text edges.
"$png_compare" "$work/editor-held.png" "$page2" --tolerance 2 --max-pixels $((992 * 750 * 4 / 100)) \
    --diff "$work/diff-held.png" || fail "held: the editor does not show the notice page (diff-held.png)"
echo "zirade editor in Ardour ok"
