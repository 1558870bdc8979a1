#!/usr/bin/env bash
# The main job: builds Brivon, starts the fax server emulator with demo content on a private pipe
# root, and lets the command-line client do real work against it: log on, send a text file and a
# TIFF to the server's own fax number, send to a group of a phone directory with a cover page and
# its message, wait for the transmissions, show both folders and a job's details, save a received
# fax as PDF, list the accounts and devices, move a phone directory through a vCard file; and one
# command over SMB.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target brivon-emulator brivon brivon32 pixkit

work=$(mktemp -d /tmp/brivon-demo.XXXXXX)
export BRIVON_PIPE_ROOT=$work/pipes
data=$work/data
mkdir -p "$BRIVON_PIPE_ROOT" "$data"
# The administrator's password (and the demo accounts') comes from the environment; a demo run
# makes one up.
if [[ -z "${BRIVON_ADMIN_PASSWORD:-}" ]]; then
  BRIVON_ADMIN_PASSWORD=$(head -c 9 /dev/urandom | base64 | tr -d '/+=' | cut -c1-12)
  echo "demo accounts: admin (and the seeded users), password $BRIVON_ADMIN_PASSWORD"
fi
export BRIVON_ADMIN_PASSWORD

# --forwarder-port: the stand-in SMB server below reaches the emulator there (loopback only).
./build/emulator/brivon-emulator --root "$BRIVON_PIPE_ROOT" --data "$data" --name demo-server \
  --seed-demo --fax-number 5550100 --forwarder-port 0 2> >(tee "$work/emulator.log" >&2) &
emulator=$!
standin=
trap 'kill $standin "$emulator" 2>/dev/null; wait $standin "$emulator" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -S "$BRIVON_PIPE_ROOT/demo-server/faxbios.pip" ]] && break; sleep 0.1; done

brivon=./build/cli/brivon
export BRIVON_SERVER=demo-server BRIVON_USER=admin
pw() { printf '%s\n' "$BRIVON_ADMIN_PASSWORD"; }

echo "== brivon servers"; $brivon servers
echo "== brivon whoami"; pw | $brivon whoami --password-stdin

tiff=$work/page.tif
./build/imaging/pixkit convert cli/samples/page.bmp "$tiff" --type tiff --comp g3
echo "== brivon send: a text file and a TIFF to the server's own number"
job=$(pw | $brivon send -d 5550100 --name "Demo Recipient" --subject "Brivon samples" \
  cli/samples/letter.txt "$tiff" --password-stdin)
echo "job $job"
echo "== brivon status (just after submission)"; pw | $brivon status --password-stdin
echo "== brivon wait $job"; pw | $brivon wait "$job" --timeout 60 --password-stdin
echo "== brivon send to a number that is always busy (555-0000)"
busy=$(pw | $brivon send -d 555-0000 cli/samples/letter.txt --password-stdin)
echo "job $busy"
echo "== brivon wait $busy"
pw | $brivon wait "$busy" --timeout 60 --password-stdin || echo "(wait ended with status $?, as it should for a busy line)"
echo "== brivon covers (as jsmith): the cover pages and fonts of the demo content"
pw | $brivon covers --user jsmith --password-stdin
echo "== brivon send --to Family --cover STANDARD --message \"Hello\": a group of jsmith's phone directory"
family=$(pw | $brivon send --user jsmith --to Family --cover STANDARD --message "Hello" cli/samples/letter.txt \
  --password-stdin)
echo "job $family"
echo "== brivon wait $family: every member of the group"
pw | $brivon wait "$family" --user jsmith --timeout 60 --password-stdin
echo "== brivon status --all"; pw | $brivon status --all --password-stdin
echo "== brivon status --receive --all"; pw | $brivon status --receive --all --password-stdin
echo "== brivon dirs"; pw | $brivon dirs --password-stdin
echo "== brivon persons \"Company Directory\""; pw | $brivon persons "Company Directory" --password-stdin
echo "== brivon info $job: the Event Information of the first fax"; pw | $brivon info "$job" --password-stdin
# A received fax of the demo content (the first with pages), saved as PDF.
received=$(pw | $brivon status --receive --all --json --password-stdin |
  /usr/bin/python3 -c 'import json,sys; print(next((r["event"] for r in json.load(sys.stdin)["rows"] if r["pages"]), ""))' \
  2>/dev/null || true)
if [[ -n "$received" ]]; then
  echo "== brivon fetch $received --format pdf"
  pw | $brivon fetch "$received" --format pdf -o "$work/received.pdf" --password-stdin
fi
echo "== brivon users (administrator)"; pw | $brivon users --password-stdin
echo "== brivon devices (administrator)"; pw | $brivon devices --password-stdin
echo "== brivon dir export \"Company Directory\" as vCard, then import it into a new private directory"
pw | $brivon dir export "Company Directory" "$work/company.vcf" --vcard --password-stdin
pw | $brivon dir import "Demo Copy" "$work/company.vcf" --vcard --password-stdin
pw | $brivon persons "Demo Copy" --password-stdin

# The same server as a workstation on another machine reaches it: over SMB, through the test
# suite's stand-in SMB server in front of the emulator. Skipped without python3-impacket.
smb_status() {
  if ! /usr/bin/python3 -c 'import impacket.smbserver' 2>/dev/null; then
    echo "(skipped: python3-impacket is not installed)"
    return
  fi
  local forwarder smb_port="" smb_pw
  forwarder=$(grep -o 'forwarder listening on 127.0.0.1:[0-9]*' "$work/emulator.log" | head -1 | sed 's/.*://')
  smb_pw=$(head -c 9 /dev/urandom | base64 | tr -d '/+=' | cut -c1-12)
  SMB_STANDIN_PASSWORD=$smb_pw /usr/bin/python3 scripts/smb_standin.py --port 0 --emulator-port "$forwarder" \
    --token-file "$data/forwarder.token" --user demo --no-stdin-watch </dev/null >"$work/smb.log" 2>&1 &
  standin=$!
  for _ in $(seq 100); do
    smb_port=$(grep -o '^listening on [0-9]*' "$work/smb.log" | sed 's/.* //' || true)
    [[ -n "$smb_port" ]] && break
    sleep 0.1
  done
  if [[ -z "$smb_port" ]]; then
    echo "(skipped: the stand-in SMB server did not start; see $work/smb.log)"
    return
  fi
  echo "== brivon --server smb://127.0.0.1:$smb_port --smb-user demo status --all"
  { pw; printf '%s\n' "$smb_pw"; } | $brivon --server "smb://127.0.0.1:$smb_port" --smb-user demo status --all \
    --password-stdin || echo "(status over SMB ended with status $?)"
  kill "$standin" 2>/dev/null; wait "$standin" 2>/dev/null || true
  standin=
}
smb_status

# The desktop client, when there is a display to show it on.
if [[ -n "${DISPLAY:-}" ]]; then
  export XDG_CONFIG_HOME=$work/config   # the demo never touches the user's own settings
  mkdir -p "$XDG_CONFIG_HOME/brivon"
  printf '[Software\\Keldan\\Brivon\\Settings]\n"Preferred Server"="demo-server"\n"Login"="admin"\n' \
    >"$XDG_CONFIG_HOME/brivon/registry.conf"
  echo "== brivon32: log on as admin with the password above; close the window to finish"
  ./build/client/ui/brivon32 || echo "brivon32 ended with status $?"
else
  echo "== brivon32 not started: no display (DISPLAY is not set)."
  echo "   Run this script from a terminal on a desktop to use the window; scripts/test.sh draws it"
  echo "   offscreen and leaves screenshots in build/client/tests/*.png."
fi
