#!/usr/bin/env bash
# The system's road: an installation of both products, a tracking database
# with the integration loaded by tlload, a VOB configured for the integration
# by the configuration program tlconfig (its sheet answered from a script),
# then a checkout and a checkin of a file whose association dialog is
# answered from a script; the request's change set and the version's
# hyperlinks show the association.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
lib=$build/lib
for m in vdauto tracklow_automation TLVDInt tltrigger_coci_resources tltrigger_unco_resources; do
  "$bin/tlvdregsvr" "$lib/$m.so"
done
echo "installation: ProductHome = $build (the trigger programs are in $bin)"
"$bin/tlvdreg" set 'HKLM\Software\Norva\Verdane\CurrentVersion' ProductHome sz "$build"
# The configuration program's folder: the program, its resource library and
# the integration's schema file; the tracker's programs and version.
programs=$TLVD_SITE/programs
mkdir -p "$programs"
cp "$bin/tlconfig" "$programs/tlconfig"
cp "$lib/tlconfig.res" "$programs/tlconfig.res"
cp "$bin/tlschema.txt" "$programs/tlschema.txt"
app_paths='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths'
"$bin/tlvdreg" set "$app_paths\tlload.exe" '' sz "$bin/tlload"
"$bin/tlvdreg" set "$app_paths\Tracklow.exe" '' sz "$bin/tl"
"$bin/tlvdreg" set 'HKLM\Software\Halvern Software\Tracklow' CurrentVersion sz 2.1
echo "installation: tlconfig, tlconfig.res and tlschema.txt in $programs; tlload and Tracklow in App Paths; Tracklow 2.1"

echo "tracking database 'tracker' with the integration loaded by tlload"
"$bin/tl" mkdb tracker --default >/dev/null
printf 'demo-admin-pw\n' | "$bin/tl" adduser tracker admin --admin >/dev/null
"$bin/tl" adduser tracker "$(id -un)" --os-user "$(id -un)" --no-password >/dev/null
printf 'demo-admin-pw\n' | "$bin/tlload" importintegration admin tracker defect verdane 1 \
  "$bin/tlschema.txt" verdaneonly defect
for n in 1 2; do "$bin/tl" add tracker defect id=DEF000$n "headline=Request $n" >/dev/null; done

echo "VOB 'demo' configured by tlconfig (checkout policy: prompt; checkin policy: required; first generation)"
"$bin/vd" mkvob -tag demo >/dev/null
"$bin/vd" mkview -tag dv >/dev/null
# The sheet's steps: pick the VOB, then the policies (Help keeps the sheet
# open while the page enables what they allow), then the trigger programs
# of the first generation on both platforms and OK; then the OK of the UNIX
# first generation's warning.
config_answers=$TLVD_SITE/tlconfig-answers.txt
printf '%s\n' '{"button": "help", "values": {"1015": [0]}}' \
              '{"button": "help", "values": {"1014": true, "1005": true}}' \
              '{"button": "ok", "values": {"1041": true, "1044": true, "1012": "defect"}}' \
              'OK' > "$config_answers"
TLVD_UI=script TLVD_UI_SCRIPT="$config_answers" TLVD_UI_LOG="$TLVD_SITE/tlconfig.log" "$programs/tlconfig" \
  >"$TLVD_SITE/tlconfig.out" 2>&1
grep -q '"result":"ok"' "$TLVD_SITE/tlconfig.log" || { echo "tlconfig did not end with OK" >&2; exit 1; }
echo "-- the checkin trigger type tlconfig wrote"
"$bin/vd" describe trtype:tl_ci_trigger@demo

cd "$TLVD_SITE/verdane/views/dv/demo"
echo "hello" > a.c
"$bin/vd" mkelem -nc a.c
answers=$TLVD_SITE/answers.txt
if [ -t 0 ] && [ -z "${TLVD_DEMO_SCRIPTED:-}" ]; then
  echo "answer the association dialog at checkout and at checkin"
  ui=()
else
  echo "the association dialog is answered from $answers"
  printf '%s\n' '{"button": "ok", "values": {"records": ["DEF0001"]}}' \
                '{"button": "ok", "values": {"records": ["DEF0001", "DEF0002"]}}' > "$answers"
  ui=(env TLVD_UI=script TLVD_UI_SCRIPT="$answers" TLVD_UI_LOG="$TLVD_SITE/ui.log")
fi
"${ui[@]}" "$bin/vd" checkout -nc a.c
echo "more" >> a.c
"${ui[@]}" "$bin/vd" checkin -nc a.c
echo "-- the version's hyperlinks"
"$bin/vd" describe a.c@@/main/1
echo "-- the request's change set"
"$bin/tl" show tracker defect DEF0002
