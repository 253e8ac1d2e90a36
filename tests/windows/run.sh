#!/bin/sh
# The Windows build under Wine: each unit-test executable once, then
# ohmlet.exe started as a grapher on Windows starts it, fetching from the
# Linux controller simulator on 127.0.0.1, its output checked byte for byte
# in the ANSI code page (CP1252 in a default Wine prefix); ohmlet-fields.exe
# listing and explaining a poll; ohmlet.exe polling ohmlet-sim.exe and
# ohmlet-exporter.exe answering a scrape of it, all three under Wine; and the
# zip that carries the four programs, stripped.
# Usage: tests/windows/run.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -eu

windows_build=$(cd "$1" && pwd)
linux_build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
exe="$windows_build/driver/ohmlet.exe"
fields_exe="$windows_build/fields/ohmlet-fields.exe"
sim_exe="$windows_build/sim/ohmlet-sim.exe"
exporter_exe="$windows_build/exporter/ohmlet-exporter.exe"
linux_ohmlet="$linux_build/driver/ohmlet"
sim="$linux_build/sim/ohmlet-sim"
page="$here/status_page.json"
started=$(date +%s)

# One prefix per build tree, kept between runs: only its first start is slow.
export WINEPREFIX="$windows_build/wine-prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer on the prefix's first start.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine reads the Linux arguments as UTF-8 and then takes CP1252 as the ANSI
# code page.
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

scratch="$windows_build/wine-run"
rm -rf "$scratch"
mkdir -p "$scratch"

. "$here/../../scripts/sim.sh"
cleanup() {
  clean_up_sim
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# start_windows_sim OPTION...: the simulator on a free loopback port; sets
# $host to 127.0.0.1:PORT.
start_windows_sim() {
  stop_sim
  start_sim "$@"
  host="127.0.0.1:$port"
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A run that does not end by itself is cut off here, well past every bound of
# the program's own.
run_limit=30

# run_exe ARG...: ohmlet.exe under Wine, its bytes in $scratch/out and
# $scratch/err, its exit status in $status and its time in $seconds.
run_exe() {
  status=0
  begin=$(date +%s)
  timeout "$run_limit" wine "$exe" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
  seconds=$(($(date +%s) - begin))
}

# check_run NAME EXPECTED_FILE: the last run wrote exactly the expected bytes,
# nothing on standard error, and exited 0.
check_run() {
  if ! cmp -s "$2" "$scratch/out"; then
    fail "$1: the output differs"
    echo "   expected:"
    od -c "$2" | sed 's/^/   /'
    echo "   got:"
    od -c "$scratch/out" | sed 's/^/   /'
  fi
  if [ -s "$scratch/err" ]; then fail "$1: wrote to standard error: $(cat "$scratch/err")"; fi
  if [ "$status" != 0 ]; then fail "$1: exit status $status"; fi
}

# expect NAME EXPECTED_FILE ARG...
expect() {
  name=$1
  expected=$2
  shift 2
  run_exe "$@"
  check_run "$name" "$expected"
}

# same_as_linux NAME ARG...: ohmlet.exe writes what the Linux build writes for
# the same arguments, in CP1252 where the Linux build writes UTF-8.
same_as_linux() {
  name=$1
  shift
  "$linux_ohmlet" "$@" | iconv -f UTF-8 -t CP1252 >"$scratch/linux-out"
  expect "$name" "$scratch/linux-out" "$@"
}

# report V1 V2 UPTIME NAME: the four report lines.
report() {
  printf '%s\r\n' "$@"
}

usage() {
  printf '\r\nOHMLET.EXE v1.0.1 by the ohmlet developers\r\n\r\n'
  printf 'Usage: ohmlet [host/ip] [value1] [value2] {uptime value} {device name}\r\n\r\n'
  printf 'Example: Get data from MATE3 on 192.168.1.50 and output buy and sell amperages\r\n\r\n'
  printf '\tohmlet 192.168.1.50 Buy_I Sell_I "a while" MATE3\r\n\r\n'
  printf 'Example output:\r\n\r\n\t18\r\n\t0\r\n\ta while\r\n\tMATE3\r\n'
}

for program in "$exe" "$fields_exe" "$sim_exe" "$exporter_exe"; do
  name=$(basename "$program")
  echo "== $name links no DLL beyond the system's"
  dlls=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
  echo "   imports: $(echo "$dlls" | tr '\n' ' ')"
  for dll in $dlls; do
    case $(echo "$dll" | tr 'A-Z' 'a-z') in
      kernel32.dll | msvcrt.dll | ws2_32.dll | mswsock.dll | advapi32.dll | user32.dll | \
        bcrypt.dll | crypt32.dll | ntdll.dll) ;;
      *) fail "$name needs $dll" ;;
    esac
  done
done

echo "== the zip holds the four programs, stripped, and a README"
zip=$(ls "$windows_build"/ohmlet-*-windows-x64.zip)
(cd "$scratch" && cmake -E tar xf "$zip")
folder="$scratch/$(basename "$zip" .zip)"
[ -s "$folder/README.txt" ] || fail "the zip has no README.txt"
for program in "$exe" "$fields_exe" "$sim_exe" "$exporter_exe"; do
  name=$(basename "$program")
  [ -s "$folder/$name" ] || fail "the zip has no $name"
  cmp -s "$folder/$name" "$program" || fail "the zip's $name is not the one built"
  if x86_64-w64-mingw32-objdump -h "$folder/$name" | grep -q '\.debug'; then
    fail "the zip's $name holds debugging sections"
  fi
  x86_64-w64-mingw32-nm "$folder/$name" 2>&1 | grep -q 'no symbols' ||
    fail "the zip's $name is not stripped"
done

echo "== Wine: readying the prefix (slow only on its first start)"
mkdir -p "$WINEPREFIX"
# A persistent server keeps every later start to a fraction of a second.
wineserver -p
wine wineboot --init >"$scratch/wineboot.log" 2>&1
echo "   ready after $(($(date +%s) - started)) s"

echo "== unit tests under Wine, each executable once"
if ! ctest --test-dir "$windows_build" --output-on-failure -j "$(nproc)"; then
  fail "unit tests under Wine"
fi

echo "== ohmlet.exe: usage help"
usage >"$scratch/usage"
expect "no arguments" "$scratch/usage"
expect "one argument" "$scratch/usage" 127.0.0.1

start_windows_sim --page "$page" --log-requests "$scratch/requests"
echo "== ohmlet.exe: reports from the simulator's page on $host"
same_as_linux "report" "$host" Buy_I Sell_I "a while" MATE3
# The Linux build's request, then the Windows build's: the same bytes.
for _ in linux windows; do
  printf 'GET /Dev_status.cgi?Port=0 HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "$host"
done >"$scratch/request"
cmp -s "$scratch/request" "$scratch/requests" || fail "the request differs: $(od -c "$scratch/requests")"
same_as_linux "report of other fields" "$host" SOC Location up Shed
same_as_linux "report of two arguments" "$host" Batt_V
# The same reports, spelt out: an integer, text from the page in CP1252 (the
# page is UTF-8; U+00E4 is 0xE4), and a decimal number.
report 18 0 "a while" MATE3 >"$scratch/expected"
expect "realistic report" "$scratch/expected" "$host" Buy_I Sell_I "a while" MATE3
report 71 "$(printf 'Ger\344tehaus')" up Shed >"$scratch/expected"
expect "page text in CP1252" "$scratch/expected" "$host" SOC Location up Shed
report 51.8 0 0 MATE3 >"$scratch/expected"
expect "decimal number" "$scratch/expected" "$host" Batt_V
# Selectors: a port by number, by device kind, the gateway's own field, and
# UNKNOWN for a port that is not there.
report 51.79 51.8 up Shed >"$scratch/expected"
expect "selectors of a port kind and the gateway" "$scratch/expected" "$host" Batt_V@BMON \
  Sys_Batt_V@devstatus up Shed
report 12 UNKNOWN 0 MATE3 >"$scratch/expected"
expect "selector of a port number, and UNKNOWN" "$scratch/expected" "$host" In_V@2 Out_I@9
same_as_linux "sum over a device kind" "$host" Out_I@CC+ Shunt_A_I@3
# A decimal comma set in the user's locale settings, as Control Panel sets it.
set_decimal_separator() {
  wine reg add 'HKCU\Control Panel\International' /v sDecimal /t REG_SZ /d "$1" /f \
    >/dev/null 2>&1 || fail "cannot set the decimal separator to $1"
}
set_decimal_separator ,
report 51,8 0 0 MATE3 >"$scratch/expected"
expect "decimal comma of the user's locale" "$scratch/expected" "$host" Batt_V
# The environment's request for a point wins over the comma; a "0" does not.
export OHMLET_DECIMAL_POINT=0
expect "decimal comma with OHMLET_DECIMAL_POINT=0" "$scratch/expected" "$host" Batt_V
export OHMLET_DECIMAL_POINT=1
report 51.8 0 0 MATE3 >"$scratch/expected"
expect "decimal point asked for by OHMLET_DECIMAL_POINT=1" "$scratch/expected" "$host" Batt_V
unset OHMLET_DECIMAL_POINT
# Back to the prefix's own en-US setting.
set_decimal_separator .
# The values that the Linux build finds; the Windows checks below expect them.
"$linux_ohmlet" "$host" Buy_I Sell_I | head -n 2 | tr -d '\r' >"$scratch/values"
value1=$(sed -n 1p "$scratch/values")
value2=$(sed -n 2p "$scratch/values")
echo "   Buy_I and Sell_I: $value1 and $value2"
# U+00E9 and U+20AC are 0xE9 and 0x80 in CP1252; U+0416 is not there at all
# and becomes "?", U+0101 becomes its best fit "a".
report "$value1" "$value2" "$(printf '\351t\351 \200')" "?a" >"$scratch/expected"
expect "CP1252 report" "$scratch/expected" "$host" Buy_I Sell_I "été €" "Жā"

echo "== ohmlet-fields.exe: the version, a listing and an explained poll"
# has_facts NAME EXIT_STATUS TEXT...: the last run of ohmlet-fields.exe exited
# so and wrote each text.
has_facts() {
  name=$1
  expected_status=$2
  shift 2
  [ "$status" = "$expected_status" ] || fail "$name: exit status $status, not $expected_status"
  for fact in "$@"; do
    grep -qF -- "$fact" "$scratch/out" || fail "$name: no \"$fact\" in: $(cat "$scratch/out")"
  done
}
run_fields() {
  status=0
  timeout "$run_limit" wine "$fields_exe" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null ||
    status=$?
}
run_fields --version
has_facts "version" 0 "ohmlet-fields "
run_fields "$host"
has_facts "listing" 0 "ports[1]" "Buy_I" "ports[3]"
run_fields "$host" Buy_I Sell_I
has_facts "explained poll" 0 "status        200" "read cleanly" "line 1: 18" \
  "from ports[1] (Port 1, Dev \"INV\")"
run_fields "$host" buy_i
has_facts "explained near miss" 0 "did you mean \"Buy_I\""
# The explained poll writes the separator ohmlet.exe would.
set_decimal_separator ,
run_fields "$host" Batt_V
has_facts "explained poll with a decimal comma" 0 "line 1: 51,8"
export OHMLET_DECIMAL_POINT=1
run_fields "$host" Batt_V
has_facts "explained poll with OHMLET_DECIMAL_POINT=1" 0 "line 1: 51.8"
unset OHMLET_DECIMAL_POINT
set_decimal_separator .

echo "== ohmlet.exe: a standard output that is closed or full"
for mode in closed full; do
  status=0
  if [ "$mode" = closed ]; then
    wine "$exe" "$host" Buy_I Sell_I >&- 2>"$scratch/err" </dev/null || status=$?
  else
    wine "$exe" "$host" Buy_I Sell_I >/dev/full 2>"$scratch/err" </dev/null || status=$?
  fi
  [ "$status" = 0 ] || fail "standard output $mode: exit status $status"
  if [ -s "$scratch/err" ]; then fail "standard output $mode: wrote to standard error"; fi
done

echo "== ohmlet.exe: the command line as cmd passes it on, quotes and all"
# cmd hands each line's text to the program unchanged, so the splitter sees
# exactly what stands here. TAB is a tab character.
mkdir -p "$scratch/dir with blank"
cp "$exe" "$scratch/ohmlet.exe"
cp "$exe" "$scratch/dir with blank/ohmlet.exe"
tab=$(printf '\t')
{
  printf '@echo off\r\n'
  while IFS= read -r line; do
    printf '%s\r\necho rc=%%ERRORLEVEL%%\r\n' "$(echo "$line" | sed "s/TAB/$tab/g")"
  done <<LINES
ohmlet.exe $host Buy_I Sell_I "a while" MATE3
ohmlet.exe $host Buy_I Sell_I ab"c d"e
ohmlet.exe $host Buy_I Sell_I "" Shed
ohmlet.exe $host Buy_I Sell_I "xTABy" Shed
ohmlet.exe $host Buy_I Sell_I "a"""b" x
ohmlet.exe $host Buy_I Sell_I "unclosed  end
"dir with blank\ohmlet.exe"  ${host}TABBuy_I   Sell_I up Shed  
ohmlet.exe $host Buy_I Sell_I up dev 6 7 8 9 10 "11 12
ohmlet.exe $host Buy_I
"dir with blank\ohmlet.exe"
LINES
} >"$scratch/cases.bat"
rc_line() {
  printf 'rc=0\r\n'
}
{
  report "$value1" "$value2" "a while" MATE3
  rc_line
  report "$value1" "$value2" "abc de" MATE3
  rc_line
  report "$value1" "$value2" "" Shed
  rc_line
  report "$value1" "$value2" "x${tab}y" Shed
  rc_line
  report "$value1" "$value2" "ab x" MATE3
  rc_line
  report "$value1" "$value2" "unclosed  end" MATE3
  rc_line
  report "$value1" "$value2" up Shed
  rc_line
  report "$value1" "$value2" up MATE3
  rc_line
  report "$value1" 0 0 MATE3
  rc_line
  usage
  rc_line
} >"$scratch/cases.expected"
status=0
(cd "$scratch" && timeout "$run_limit" wine cmd /c cases.bat) \
  >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
check_run "cmd command lines" "$scratch/cases.expected"

echo "== ohmlet.exe: compressed replies"
report 18 0 "a while" MATE3 >"$scratch/expected"
for coding in gzip deflate; do
  start_windows_sim --page "$page" --content-encoding "$coding" --chunked
  expect "a $coding body" "$scratch/expected" "$host" Buy_I Sell_I "a while" MATE3
done

echo "== ohmlet.exe: failed fetches end silently"
: >"$scratch/empty"
start_windows_sim --status 404
expect "a 404" "$scratch/empty" "$host" Buy_I Sell_I "a while" MATE3
start_windows_sim --page "$page" --content-encoding br
expect "a coding it cannot decode" "$scratch/empty" "$host" Buy_I Sell_I "a while" MATE3
start_windows_sim --stall
expect "a server that never answers" "$scratch/empty" "$host" Buy_I Sell_I "a while" MATE3
echo "   a stalled reply: silent end after ${seconds} s"
start_windows_sim --trickle 100 --page "$page"
expect "a reply that only trickles in" "$scratch/empty" "$host" Buy_I Sell_I "a while" MATE3
echo "   a trickling reply: silent end after ${seconds} s"
stop_sim
expect "no server on the port" "$scratch/empty" "$host" Buy_I Sell_I "a while" MATE3

echo "== ohmlet.exe: a host text that would ask for another page sends nothing"
: >"$scratch/host-requests"
start_windows_sim --page "$page" --log-requests "$scratch/host-requests"
for bad in "$host#x" "$host?x" "$host/../x" "$host\\x"; do
  expect "host text $bad" "$scratch/empty" "$bad" Buy_I Sell_I "a while" MATE3
done
if [ -s "$scratch/host-requests" ]; then
  fail "a request was sent: $(od -c "$scratch/host-requests")"
fi
# The same server answers the host text as it stands.
report "$value1" "$value2" "a while" MATE3 >"$scratch/expected"
expect "host text $host" "$scratch/expected" "$host" Buy_I Sell_I "a while" MATE3
stop_sim

echo "== ohmlet.exe polls ohmlet-sim.exe, ohmlet-exporter.exe scrapes it, all under Wine"
# start_wine_server FILE PROGRAM ARG...: a server under Wine in the
# background, which writes its port or address first; sets $first_line.
wine_pids=""
start_wine_server() {
  out=$1
  shift
  : >"$out"
  wine "$@" >"$out" 2>"$out.err" </dev/null &
  wine_pids="$wine_pids $!"
  first_line=""
  for _ in $(seq 200); do
    first_line=$(head -n 1 "$out" | tr -d '\r')
    [ -n "$first_line" ] && break
    sleep 0.05
  done
  [ -n "$first_line" ] || fail "$(basename "$1") did not start under Wine: $(cat "$out.err")"
}
start_wine_server "$scratch/wine-sim" "$sim_exe" --port 0 --page "$(winepath -w "$page")"
wine_sim_host="127.0.0.1:$first_line"
report 18 0 "a while" MATE3 >"$scratch/expected"
expect "a poll of ohmlet-sim.exe" "$scratch/expected" "$wine_sim_host" Buy_I Sell_I "a while" MATE3
report 51.79 51.8 up Shed >"$scratch/expected"
expect "selectors against ohmlet-sim.exe" "$scratch/expected" "$wine_sim_host" Batt_V@BMON \
  Sys_Batt_V@devstatus up Shed
start_wine_server "$scratch/wine-exporter" "$exporter_exe" --listen 127.0.0.1:0
exporter_address=$first_line
if curl -sS --max-time 20 -o "$scratch/scrape" \
  "http://$exporter_address/metrics?target=$wine_sim_host"; then
  for line in 'ohmlet_up 1' 'ohmlet_http_status_code 200' 'ohmlet_port_buy_i{port="1",dev="INV",field="Buy_I"} 18' \
    'ohmlet_port_batt_v{port="3",dev="BMON",field="Batt_V"} 51.79'; do
    grep -qxF "$line" "$scratch/scrape" || fail "the scrape has no line $line: $(head -c 2000 "$scratch/scrape")"
  done
else
  fail "ohmlet-exporter.exe did not answer a scrape"
fi
curl -sS --max-time 20 -o "$scratch/self" "http://$exporter_address/metrics" ||
  fail "ohmlet-exporter.exe did not answer for its own counters"
grep -q '^ohmlet_exporter_' "$scratch/self" || fail "no counters of the exporter's own"
for pid in $wine_pids; do kill "$pid" 2>/dev/null || true; done

echo "== Windows stage: $(($(date +%s) - started)) s"
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all Windows checks passed"
