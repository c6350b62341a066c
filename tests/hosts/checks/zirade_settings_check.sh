#!/usr/bin/env bash
# The tuning source's view settings travel with an Ardour session: a session
# saved with 5 scales and 10 macros in the Default bank gets "settings" with
# uiPage 1 written into its chunk; the Ardour GUI then opens the editor on the
# macro page (the headless drawing of that state, not of page 0), and the
# session saved again by Ardour carries the same "settings" (plus the views'
# own states the open editor adds).
# Arguments: WORK_DIR BUNDLE LIBRARY_DIR PROBE EDITOR_SNAPSHOT PNG_COMPARE
set -uo pipefail
tools="${SORVANE_HOST_TOOLS_DIR:?}/ardour"
work=$1 bundle=$2 libdir=$3 probe=$4 snapshot=$5 png_compare=$6
plugin="Sorvane Zirade"
fail() { echo "FAIL: $*"; exit 1; }
cleanup() { rm -f "/dev/shm${SORVANE_SHM_NAME}"; }
export SORVANE_SHM_NAME=/sorvane-ardour-settings-$$ SORVANE_LIBRARY_DIR=$libdir
trap cleanup EXIT
rm -rf -- "$work"
mkdir -p "$work"

# The Default bank: 5 scales and 10 macros.
product="$work/home/Documents/QuexSound/$plugin"
mkdir -p "$product"
python3 - >"$product/Default" <<'PY'
import json
scales = [{"scaleDef": {"name": "scale %d" % i, "octsize": 5 + i,
                        "steps": [{"num": 5 + i + k, "den": 5 + i} for k in range(1, 5 + i)]}} for i in range(5)]
macros = [{"stepMods": [{"steps": [1 + i % 4], "amountNum": 2 + i % 5, "amountDen": 1 + i % 3}]} for i in range(10)]
print(json.dumps({"scaleList": scales, "macros": {"macros": macros}}))
PY
bash "$tools/session.sh" --work "$work" --bundle "$bundle" --plugin "$plugin" --track midi --seconds 1 \
  >"$work/session.out" 2>&1 || { rc=$?; tail -20 "$work/session.out"; fail "session.sh exited $rc"; }
ardour_file=$(find "$work/session" -maxdepth 1 -name '*.ardour' | head -1)
[ -n "$ardour_file" ] || fail "no saved session"

# A section of the plug-in's VST3 chunk in a saved session: "Comp" (the
# processor's state) or "Cont" (the controller's, which the editor reads).
# Arguments: SESSION_FILE SECTION OUT
chunk_of() {
  python3 - "$1" "$2" "$3" <<'PY'
import base64, re, struct, sys
text = open(sys.argv[1]).read()
m = re.search(r'type="vst3" unique-id="5653455871767A536F7276616E65205A".*?<chunk>([^<]+)</chunk>', text, re.S)
if not m:
    sys.exit("no chunk")
data = base64.b64decode(m.group(1))
(offset,) = struct.unpack_from("<q", data, 40)
(count,) = struct.unpack_from("<i", data, offset + 4)
for i in range(count):
    cid, start, size = struct.unpack_from("<4sqq", data, offset + 8 + 20 * i)
    if cid == sys.argv[2].encode():
        open(sys.argv[3], "wb").write(data[start:start + size])
        break
else:
    sys.exit("no %s section" % sys.argv[2])
PY
}
# Both sections get "settings" with uiPage 1.
for section in Comp Cont; do
  chunk_of "$ardour_file" $section "$work/saved-$section.bin" || fail "the saved session holds no $section state"
  "$probe" state "$work/saved-$section.bin" >"$work/saved-$section.json" || fail "the saved $section does not decode"
  python3 - "$work/saved-$section.json" "$work/edited-$section.json" <<'PY' || fail "the saved state lacks its scales"
import json, sys
state = json.load(open(sys.argv[1]))
assert len(state["scaleList"]) == 5, len(state["scaleList"])
state.setdefault("settings", {})["uiPage"] = 1
json.dump(state, open(sys.argv[2], "w"))
PY
  "$probe" state "$work/edited-$section.json" --zip "$work/edited-$section.bin" || fail "the edited $section does not encode"
done
cp "$work/edited-Cont.json" "$work/edited.json"
# The chunk with the new sections: laid out again after the 48-byte header,
# the list at the end.
python3 - "$ardour_file" "$work" <<'PY' || fail "the edited chunk was not written"
import base64, re, struct, sys
path, work = sys.argv[1], sys.argv[2]
text = open(path).read()
pattern = r'(type="vst3" unique-id="5653455871767A536F7276616E65205A".*?<chunk>)([^<]+)(</chunk>)'
m = re.search(pattern, text, re.S)
data = base64.b64decode(m.group(2))
(offset,) = struct.unpack_from("<q", data, 40)
(count,) = struct.unpack_from("<i", data, offset + 4)
sections = []
for i in range(count):
    cid, start, size = struct.unpack_from("<4sqq", data, offset + 8 + 20 * i)
    edited = "%s/edited-%s.bin" % (work, cid.decode())
    sections.append((cid, open(edited, "rb").read() if cid in (b"Comp", b"Cont") else data[start:start + size]))
body, entries = bytearray(data[:40]), []
body += b"\0" * 8
for cid, payload in sections:
    entries.append((cid, len(body), len(payload)))
    body += payload
list_offset = len(body)
body += b"List" + struct.pack("<i", len(entries))
for cid, start, size in entries:
    body += struct.pack("<4sqq", cid, start, size)
struct.pack_into("<q", body, 40, list_offset)
encoded = base64.b64encode(bytes(body)).decode()
open(path, "w").write(text[:m.start(2)] + encoded + text[m.end(2):])
PY

# The editor in the Ardour GUI, then saved by Ardour as a user saves.
out=$(bash "$tools/gui_screenshot.sh" --session "$work/session" --work "$work" --out "$work/window.png" \
        --editor-out "$work/editor.png" --timeout 240 --settle 3 --save) || fail "gui_screenshot.sh exited $?"
echo "$out" >&2
line=$(grep "^WINDOW id=[0-9]* title=T: $plugin (by [^)]*) \[VST3\] " <<<"$out") || fail "no WINDOW line"
colours=$(sed -n 's/.* editor_colours=\([0-9]*\) .*/\1/p' <<<"$line")
[[ ${colours:-0} -gt 1 ]] || fail "editor_colours=${colours:-none}: the editor drew nothing"
# The macro page as the headless editor draws the edited state, and page 0 of it.
python3 -c 'import json,sys; s=json.load(open(sys.argv[1])); s["settings"]["uiPage"]=0; json.dump(s, open(sys.argv[2],"w"))' \
  "$work/edited.json" "$work/page0.json"
for page in edited page0; do
  ("$snapshot" --editor zirade --state "$work/$page.json" --backend sw --out "$work/headless-$page.png" \
    >"$work/headless-$page.out" 2>&1) || { tail -5 "$work/headless-$page.out"; fail "editor_snapshot of $page"; }
done
tolerance=(--tolerance 2 --max-pixels $((992 * 750 * 4 / 100)))
"$png_compare" "$work/editor.png" "$work/headless-edited.png" "${tolerance[@]}" --diff "$work/diff-macro.png" ||
  fail "the editor in Ardour is not on the macro page (diff-macro.png)"
if "$png_compare" "$work/editor.png" "$work/headless-page0.png" "${tolerance[@]}" >/dev/null 2>&1; then
  fail "the editor in Ardour shows page 0"
fi

# Ardour's own save keeps the settings written into the chunk.
resaved=$(find "$work/gui" -name '*.ardour' ! -name '*.bak' | head -1)
[ -n "$resaved" ] || fail "Ardour saved no session"
chunk_of "$resaved" Cont "$work/resaved.bin" || fail "the session Ardour saved holds no state"
"$probe" state "$work/resaved.bin" >"$work/resaved.json" || fail "the resaved chunk does not decode"
python3 - "$work/edited.json" "$work/resaved.json" <<'PY' || fail "the settings changed over the reload"
import json, sys
# The open editor adds the views' own states ("uiState"); every other key stays.
want = json.load(open(sys.argv[1]))["settings"]
got = dict(json.load(open(sys.argv[2])).get("settings") or {})
if "uiState" not in want:
    got.pop("uiState", None)
if got != want:
    for k in sorted(set(want) | set(got or {})):
        if (got or {}).get(k) != want.get(k):
            print("settings %s: %r, expected %r" % (k, (got or {}).get(k), want.get(k)))
    sys.exit(1)
PY
echo "zirade settings in Ardour ok"
