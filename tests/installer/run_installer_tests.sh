#!/usr/bin/env bash
# The downloads' tests, in a Wine prefix of their own, so that what the setup does to a machine
# (Program Files, HKEY_LOCAL_MACHINE, the Start menu, pending renames) never reaches the prefix
# the other tests share. Everything lives under WORK, which is removed at the end, whatever
# happens; every step is bounded in time.
#
#   run_installer_tests.sh TEST_PROGRAM ZIP WORK
set -euo pipefail
test_program=$1
zip=$2
work=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
# The wizards and the program's progress dialog run on an X server of their own: on the display
# the window tests share, each wizard page that comes up would take the focus from a dialog
# another test is pressing keys in (started below, once WORK is clean).
prefix=$work/prefix

cleanup() {
  WINEPREFIX=$prefix timeout 30 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
cleanup
mkdir -p "$work"
. "$root/scripts/lib/xvfb.sh"
MARLOX_OWN_XVFB=1 start_xvfb
trap 'cleanup; kill "$MARLOX_XVFB_PID" 2>/dev/null || true' EXIT

# The zip, unpacked by Python's zipfile (not by us), for the test program to compare with the
# install folder and to run from. Names must be the install folder's relative paths, with '/'.
timeout 60 python3 - "$zip" "$work/unzipped" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    if bad:
        sys.exit(f"{sys.argv[1]}: {bad} is damaged")
    for name in archive.namelist():
        if name.startswith("/") or ".." in name.split("/") or "\\" in name:
            sys.exit(f"{sys.argv[1]}: unsafe name {name}")
    archive.extractall(sys.argv[2])
EOF

started=$(date +%s)
timeout 300 "$root/scripts/wine-run" "$prefix" cmd /c exit >/dev/null 2>&1 || true
echo "fresh Wine prefix made in $(($(date +%s) - started)) s"

export MARLOX_UNZIPPED="Z:$work/unzipped"
# Passed through to the Windows program.
export TZ=KST-9
timeout 600 "$root/scripts/wine-run" "$prefix" "$test_program"
