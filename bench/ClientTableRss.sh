#!/bin/sh
# Peak resident memory of a headless client through a 5-round game against the local server, beside the
# same client that logs in, opens the wager list and stops at the dashboard (the baseline); and the window
# libraries a headless game maps (none is expected: the window module is loaded only for a window or a
# snapshot).
#   bench/ClientTableRss.sh BUILD_DIR      (default: build-bench)
set -eu
build=${1:-build-bench}
server="$build/server/app/spades-server"
client="$build/client/app/spades-client"
work=$(mktemp -d)
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$server" --host 127.0.0.1 --port 0 --fast --data-dir "$work/server" > "$work/server.out" 2> "$work/server.err" &
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/server.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the server did not start"; exit 1; }
url="http://127.0.0.1:$port"

peak() {   # peak RSS in kB of one client run: a name, then the extra arguments
  name=$1
  shift
  /usr/bin/time -f "%M" -o "$work/rss" "$client" --headless --autoplay --data-dir "$work/$name" \
    --socket-url "$url" --config-url "$url/config" --internet-check-url "$url/ping" --log-level warn \
    --speed 10 "$@" > "$work/$name.out" 2>&1 || true
  tail -n 1 "$work/rss"
}
baseline=$(peak dashboard --table 999999)
# The maps of a headless game three seconds in: SDL and the window module must not be among them.
"$client" --headless --autoplay --data-dir "$work/maps" --socket-url "$url" --config-url "$url/config" \
  --internet-check-url "$url/ping" --log-level warn --speed 10 --games 1 --table playnow > "$work/maps.out" 2>&1 &
maps_pid=$!
sleep 3
window_libraries=$(grep -E 'libSDL2|spades-window' "/proc/$maps_pid/maps" 2>/dev/null | awk '{print $6}' | sort -u | wc -l)
kill "$maps_pid" 2>/dev/null || true
wait "$maps_pid" 2>/dev/null || true
game=$(peak game --games 1 --table playnow)
grep -q "^done 1 game" "$work/game.out" || { echo "the game did not finish"; cat "$work/game.out"; exit 1; }
echo "peak RSS, dashboard only (baseline): ${baseline} kB"
echo "peak RSS, one 5-round game:          ${game} kB"
echo "ratio: $(echo "scale=2; $game / $baseline" | bc)"
echo "window libraries mapped by a headless game: ${window_libraries}"
