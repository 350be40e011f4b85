#!/usr/bin/env bash
# The system's road: a VOB configured for the integration as the
# configuration program writes it, a tracking database with the integration
# loaded by tlload, then a checkout and a checkin of a file whose association
# dialog is answered from a script; the request's change set and the
# version's hyperlinks show the association.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
lib=$build/lib
for m in vdauto tracklow_automation TLVDInt tltrigger_coci_resources tltrigger_unco_resources; do
  "$bin/tlvdregsvr" "$lib/$m.so"
done
echo "installation: ProductHome = $build (the trigger programs are in $bin)"
"$bin/tlvdreg" set 'HKLM\Software\Norva\Verdane\CurrentVersion' ProductHome sz "$build"

echo "tracking database 'tracker' with the integration loaded by tlload"
"$bin/tl" mkdb tracker --default >/dev/null
printf 'demo-admin-pw\n' | "$bin/tl" adduser tracker admin --admin >/dev/null
"$bin/tl" adduser tracker "$(id -un)" --os-user "$(id -un)" --no-password >/dev/null
printf 'demo-admin-pw\n' | "$bin/tlload" importintegration admin tracker defect verdane 1 \
  "$bin/tlschema.txt" verdaneonly defect
for n in 1 2; do "$bin/tl" add tracker defect id=DEF000$n "headline=Request $n" >/dev/null; done

echo "VOB 'demo' configured as the configuration program does (checkin policy: required)"
"$bin/vd" mkvob -tag demo >/dev/null
"$bin/vd" mkview -tag dv >/dev/null
"$bin/vd" mkhltype -shared -c "Tracklow Integration" CrmRequest@demo
"$bin/vd" mktrtype -c "Tracklow Integration" -element -all -postop checkout \
  -execwin "tltrigger_coci.exe -entitydef defect" -execunix "tlvd_trigger -entitydef defect" tl_co_trigger@demo
"$bin/vd" mktrtype -c "Tracklow Integration" -element -all -preop uncheckout \
  -execwin tltrigger_unco.exe -execunix tlvd_trigger tl_unco_trigger@demo
"$bin/vd" mktrtype -c "Tracklow Integration" -element -all -preop checkin \
  -execwin "tltrigger_coci.exe -required -entitydef defect" \
  -execunix "tlvd_trigger -required -entitydef defect" tl_ci_trigger@demo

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
