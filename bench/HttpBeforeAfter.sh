#!/bin/sh
# The HTTP client of one build beside another's, measured in the same run (three rounds, alternating,
# medians; five for the downloads): peak RSS of the headless client through a 5-round game (bench/ClientTableRss.sh), the
# shared libraries a headless client maps, and picture downloads (engine_net_bench). Both builds are
# Release builds with SPADES_BENCH=ON.
#   bench/HttpBeforeAfter.sh BASE_BUILD NEW_BUILD
set -eu
base=$1
new=$2
here=$(dirname "$0")
work=$(mktemp -d)
server_pid=""
trap 'if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT

median() { sort -n | sed -n 2p; }   # of three numbers, one a line
ratio() { echo "scale=3; $1 / $2" | bc; }

# 1. Peak RSS through a game.
for round in 1 2 3; do
  for build in base new; do
    eval dir=\$$build
    "$here/ClientTableRss.sh" "$dir" > "$work/rss-$build-$round"
    sed -n 's/^peak RSS, one 5-round game: *\([0-9]*\) kB$/\1/p' "$work/rss-$build-$round" >> "$work/rss-$build"
  done
done
rss_base=$(median < "$work/rss-base")
rss_new=$(median < "$work/rss-new")

# 2. Shared libraries mapped by a headless client at the dashboard: count, mapped and resident kB.
"$new/server/app/spades-server" --host 127.0.0.1 --port 0 --fast --data-dir "$work/server" > "$work/server.out" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/server.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the server did not start"; exit 1; }
url="http://127.0.0.1:$port"
libraries() {   # a build, then a name: writes $work/NAME.libs (one path a line) and prints "count mapped resident"
  "$1/client/app/spades-client" --headless --autoplay --data-dir "$work/$2" --socket-url "$url" \
    --config-url "$url/config" --internet-check-url "$url/ping" --log-level warn --table 999999 > "$work/$2.out" 2>&1 &
  pid=$!
  sleep 2
  awk '$6 ~ /\.so/ { print $6 }' "/proc/$pid/maps" | sort -u > "$work/$2.libs"
  awk '/^[0-9a-f]+-[0-9a-f]+ / { lib = ($6 ~ /\.so/) } lib && /^Size:/ { size += $2 } lib && /^Rss:/ { rss += $2 }
       END { printf "%d %d", size, rss }' "/proc/$pid/smaps" > "$work/$2.sizes"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$(wc -l < "$work/$2.libs") $(cat "$work/$2.sizes")"
}
set -- $(libraries "$base" libs-base)
libs_base=$1 mapped_base=$2 resident_base=$3
set -- $(libraries "$new" libs-new)
libs_new=$1 mapped_new=$2 resident_new=$3

# 3. Picture downloads (five rounds: the figures are small and the machine may be busy).
for round in 1 2 3 4 5; do
  for build in base new; do
    eval dir=\$$build
    "$dir/bench/engine_net_bench" --benchmark_format=csv 2> /dev/null > "$work/dl-$build-$round"
  done
done
download() {   # a build, a benchmark name: the median real time in ms
  for round in 1 2 3 4 5; do
    grep "^\"$2\"" "$work/dl-$1-$round" | cut -d, -f3
  done | sort -g | sed -n 3p
}

echo "headless client, peak RSS through a 5-round game: base ${rss_base} kB, new ${rss_new} kB, ratio $(ratio "$rss_new" "$rss_base")"
echo "headless client, shared libraries: base ${libs_base} (${mapped_base} kB mapped, ${resident_base} kB resident)," \
     "new ${libs_new} (${mapped_new} kB mapped, ${resident_new} kB resident), mapped ratio $(ratio "$mapped_new" "$mapped_base")," \
     "resident ratio $(ratio "$resident_new" "$resident_base")"
echo "libraries no longer mapped: $(comm -23 "$work/libs-base.libs" "$work/libs-new.libs" | xargs -r -n1 basename | tr '\n' ' ')"
for name in "BM_PicturesOneAfterAnother/1/real_time" "BM_PicturesOneAfterAnother/20/real_time" "BM_PicturesAllAtOnce/20/real_time"; do
  b=$(download base "$name")
  n=$(download new "$name")
  echo "$name: base ${b} ms, new ${n} ms, ratio $(ratio "$n" "$b")"
done
