#!/bin/bash
# The windowed client in a real window (Xvfb when there is no display, software renderer), against the
# local server:
#   1. CPU share of one core while idle on the dashboard and on an idle table (four seats, a long pre-game
#      countdown: only its label changes, once a second), against the same client with --redraw-every-frame
#      (the baseline, measured in the same run); and the resident size before and after 10 and 30 snapshots.
#   2. Peak resident memory through a whole windowed game (--autoplay --games 1 against a --fast server):
#      VmHWM, with the resident size sampled every 100 ms to say when the peak comes and on what (the last game
#      line printed before it), and the mappings resident then (/proc/PID/smaps: Rss, Private_Dirty and
#      Shared_Clean per file, [heap] and anonymous memory), as at the idle table. The same game is played by the
#      client on mimalloc (preloaded, the server's allocator) and, with BASELINE_BUILD set, by that build's
#      client (the baseline), each in this run.
#   3. Start-up: the time from the program's start to its first frame on screen (the client's own log line),
#      the median of five starts, and what the window module maps besides the program.
#   4. The frame cost while a deal runs in the window (enginesdl_bench, when it is built).
#   bench/ClientWindowBench.sh [BUILD_DIR]      (default: build-bench)
# IDLE_SECONDS (10) sets the measuring time; FORCED_FLAG (--redraw-every-frame) the baseline's flag, which can
# be set empty to measure a client built before the flag existed (it drew every frame anyway). BASELINE_BUILD
# names another build folder whose client plays the whole game too (say, the main branch's).
set -eu
build=${1:-build-bench}
server="$build/server/app/spades-server"
client="$build/client/app/spades-client"
seconds=${IDLE_SECONDS:-10}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  display=90
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  export DISPLAY=":$display"
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

start_server() {   # name, extra arguments; sets url
  "$server" --host 127.0.0.1 --port 0 --data-dir "$work/$1" "${@:2}" > "$work/$1.out" 2> "$work/$1.err" &
  pids+=($!)
  local port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/$1.out")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "the server did not start"; exit 1; }
  url="http://127.0.0.1:$port"
}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS:/{print $2}' "/proc/$1/status"; }
share() {   # pid, seconds: percent of one core used over that time
  local a b t0 t1
  a=$(ticks "$1"); t0=$(date +%s.%N)
  sleep "$2"
  b=$(ticks "$1"); t1=$(date +%s.%N)
  echo "scale=2; ($b - $a) * 100 / $(getconf CLK_TCK) / ($t1 - $t0)" | bc
}

# The mappings of /proc/PID/smaps (saved to a file) by resident size, kB: Rss, Private_Dirty, Shared_Clean.
mappings() {   # smaps file, how many lines
  awk '/^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6) ? $6 : "[anonymous]"; for (i = 7; i <= NF; i++) name = name " " $i; next }
       /^Rss:/ { rss[name] += $2; total += $2 } /^Private_Dirty:/ { pd[name] += $2 } /^Shared_Clean:/ { sc[name] += $2 }
       END { for (n in rss) if (rss[n] > 0) printf "    %7d %7d %7d  %s\n", rss[n], pd[n], sc[n], n
             printf "    %7d total\n", total }' "$1" | sort -rn | head -n "$2"
}

# One windowed client driven through the automation channel: the dashboard, then a table.
idle_run() {   # label, extra client flags
  local label=$1
  shift
  mkfifo "$work/$label.in"
  "$client" --automation --data-dir "$work/$label" --socket-url "$url" --config-url "$url/config" \
    --internet-check-url "$url/ping" --log-level warn "$@" < "$work/$label.in" > "$work/$label.out" 2> "$work/$label.err" &
  local pid=$!
  pids+=($pid)
  exec 3> "$work/$label.in"
  sleep 3
  echo '{"cmd":"click","screen":"LoginUI","button":"guest"}' >&3
  for _ in $(seq 100); do grep -q '"name":"Dashboard"' "$work/$label.out" && break; sleep 0.1; done
  grep -q '"name":"Dashboard"' "$work/$label.out" || { echo "$label: no dashboard"; cat "$work/$label.err"; exit 1; }
  sleep 3
  dashboard_share=$(share "$pid" "$seconds")
  echo '{"cmd":"click","screen":"Dashboard","button":"playontable"}' >&3
  sleep 1   # the wager list opens
  echo '{"cmd":"click","screen":"WagerUI","button":"row0"}' >&3
  for _ in $(seq 200); do grep -q '"name":"PlayUI"' "$work/$label.out" && break; sleep 0.1; done
  grep -q '"name":"PlayUI"' "$work/$label.out" || { echo "$label: no table"; cat "$work/$label.err"; exit 1; }
  sleep 5   # computer players fill the seats, the search popup closes, the long countdown starts
  echo '{"cmd":"state","id":"seats"}' >&3
  sleep 0.5
  grep '"id":"seats"' "$work/$label.out" | grep -q '"localSeat":[0-3]' || { echo "$label: not seated"; exit 1; }
  table_share=$(share "$pid" "$seconds")
  rss_before=$(rss_kb "$pid")
  cp "/proc/$pid/smaps" "$work/$label.smaps"
  for i in $(seq 10); do echo "{\"cmd\":\"snapshot\",\"file\":\"$work/$label-$i.png\"}" >&3; done
  sleep 3
  rss_after=$(rss_kb "$pid")
  for i in $(seq 11 30); do echo "{\"cmd\":\"snapshot\",\"file\":\"$work/$label-$i.png\"}" >&3; done
  sleep 4
  rss_after30=$(rss_kb "$pid")
  echo '{"cmd":"quit"}' >&3
  exec 3>&-
  wait "$pid" 2>/dev/null || true
}

echo "{\"game\": {\"bot_wait_seconds\": 0.5, \"round_timer_seconds\": 3600}}" > "$work/idle.json"
start_server idle --settings "$work/idle.json"
forced_flag=${FORCED_FLAG---redraw-every-frame}
idle_run forced $forced_flag
forced_dashboard=$dashboard_share
forced_table=$table_share
idle_run changes
echo "CPU share of one core, idle, over ${seconds} s (baseline: the same client drawing every frame):"
echo "  dashboard: ${dashboard_share}% (baseline ${forced_dashboard}%, ratio $(echo "scale=3; $dashboard_share / $forced_dashboard" | bc))"
echo "  table:     ${table_share}% (baseline ${forced_table}%, ratio $(echo "scale=3; $table_share / $forced_table" | bc))"
echo "resident size at the idle table: ${rss_before} kB before snapshots, ${rss_after} kB after 10, ${rss_after30} kB after 30"
echo "  mappings then, kB (Rss, Private_Dirty, Shared_Clean):"
mappings "$work/changes.smaps" 16

# A whole game in the window, every frame drawn as it changes.
start_server game --fast
game_run() {   # label, client program, environment (VAR=value ...): sets game_peak (kB) or leaves it empty
  local label=$1 program=$2
  shift 2
  game_peak=""
  env "$@" /usr/bin/time -f "%M" -o "$work/$label.rss" timeout 600 "$program" --autoplay --games 1 --table playnow \
    --data-dir "$work/$label" --socket-url "$url" --config-url "$url/config" --internet-check-url "$url/ping" \
    --log-level warn > "$work/$label.log" 2>&1 &
  local waiter=$! pid="" start max=0 at=0 now rss
  pids+=($waiter)
  start=$(date +%s.%N)
  for _ in $(seq 50); do pid=$(pgrep -P "$waiter" -x timeout || true); [ -n "$pid" ] && break; sleep 0.02; done
  [ -n "$pid" ] && pid=$(pgrep -P "$pid" | head -n 1 || true)
  : > "$work/$label.timeline"
  while [ -n "$pid" ] && [ -e "/proc/$pid/status" ]; do
    rss=$(rss_kb "$pid" 2>/dev/null || true)
    [ -z "$rss" ] && break
    now=$(date +%s.%N)
    echo "$now $rss" >> "$work/$label.timeline"
    if [ "$rss" -gt "$max" ]; then
      max=$rss
      at=$now
      cp "/proc/$pid/smaps" "$work/$label.smaps" 2>/dev/null || true
      # The game's last line so far says where the game was.
      tail -n 1 "$work/$label.log" > "$work/$label.where" 2>/dev/null || true
    fi
    sleep 0.1
  done
  wait "$waiter" 2>/dev/null || true
  if grep -q "^done 1 game" "$work/$label.log"; then
    game_peak=$(tail -n 1 "$work/$label.rss")
    peak_at=$(echo "$at - $start" | bc)
  else
    echo "the windowed game ($label) did not finish:"; tail -n 5 "$work/$label.log"
  fi
}
game_run game "$client"
if [ -n "$game_peak" ]; then
  peak=$game_peak
  echo "peak resident size through a whole windowed game: ${peak} kB (sampled peak at ${peak_at} s, after: $(cut -c1-80 "$work/game.where"))"
  echo "  mappings then, kB (Rss, Private_Dirty, Shared_Clean):"
  mappings "$work/game.smaps" 16
fi
mimalloc=$(ldconfig -p 2>/dev/null | awk '/libmimalloc\.so\.2 / {print $NF; exit}')
if [ -n "${peak:-}" ] && [ -n "$mimalloc" ]; then
  game_run game-mimalloc "$client" "LD_PRELOAD=$mimalloc"
  [ -n "$game_peak" ] && echo "  the same client on mimalloc (preloaded): ${game_peak} kB (ratio of this build's to it $(echo "scale=3; $peak / $game_peak" | bc))"
fi
if [ -n "${peak:-}" ] && [ -n "${BASELINE_BUILD:-}" ]; then
  game_run game-baseline "$BASELINE_BUILD/client/app/spades-client"
  [ -n "$game_peak" ] && echo "  the baseline's client ($BASELINE_BUILD): ${game_peak} kB (ratio of this build's to it $(echo "scale=3; $peak / $game_peak" | bc))"
fi

# Start-up: five windowed starts to the login screen, each quit at once.
starts=()
for i in 1 2 3 4 5; do
  mkfifo "$work/start$i.in"
  "$client" --automation --data-dir "$work/start$i" --socket-url "$url" --config-url "$url/config" \
    --internet-check-url "$url/ping" --log-level info < "$work/start$i.in" > "$work/start$i.out" 2> "$work/start$i.err" &
  pid=$!
  pids+=($pid)
  exec 3> "$work/start$i.in"
  for _ in $(seq 100); do grep -q "first frame on screen" "$work/start$i.err" && break; sleep 0.1; done
  if [ "$i" = 1 ]; then
    mappings=$(grep -c '\.so' "/proc/$pid/maps" || true)
    mapped_files=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
  fi
  echo '{"cmd":"quit"}' >&3
  exec 3>&-
  wait "$pid" 2>/dev/null || true
  ms=$(sed -n 's/.*first frame on screen \([0-9]*\) ms.*/\1/p' "$work/start$i.err" | head -n 1)
  [ -n "$ms" ] && starts+=("$ms")
done
if [ "${#starts[@]}" -gt 0 ]; then
  median=$(printf '%s\n' "${starts[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}')
  echo "time to the first frame on screen: median ${median} ms of ${#starts[@]} starts (${starts[*]})"
fi
echo "files mapped by a windowed client at start-up: ${mapped_files:-?} (${mappings:-?} mappings of shared libraries)"

if [ -x "$build/bench/enginesdl_bench" ]; then
  "$build/bench/enginesdl_bench" --benchmark_filter='BM_WindowFrame_(Empty|Deal)$'
fi
