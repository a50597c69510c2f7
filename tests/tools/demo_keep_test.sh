#!/bin/bash
# The demo keeps what its user made or changed: over a real demo store, a waypoint added and a
# track saved are copied out with their folders, the session, the receiver's files and an
# interrupted save's temporary are not, and an untouched store keeps nothing.
set -u
demo=$1
keep=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "$@"; exit 1; }

"$demo" "$dir/store" >/dev/null || fail "the demo store was not written"
bash "$keep" list "$dir/store" >"$dir/manifest"
[ -s "$dir/manifest" ] || fail "empty manifest"

# Untouched: nothing kept, no folder made.
out=$(bash "$keep" keep "$dir/store" "$dir/manifest" "$dir/kept0")
[ -z "$out" ] || fail "an untouched store kept: $out"
[ ! -e "$dir/kept0" ] || fail "a folder was made for nothing"

# The user's doings, and the program's own files beside them.
head -c 96 /dev/urandom >>"$dir/store/waypoints.dat"
printf 'track bytes' >"$dir/store/demo/trip of today.trk"
printf 'session' >"$dir/store/Session.set"
printf 'log' >"$dir/store/sim-log"
printf 'half' >"$dir/store/.waypoints.dat.vellomap-abc123"

out=$(bash "$keep" keep "$dir/store" "$dir/manifest" "$dir/kept")
grep -q "kept in $dir/kept" <<<"$out" || fail "the folder was not named: $out"
cmp -s "$dir/store/waypoints.dat" "$dir/kept/waypoints.dat" || fail "waypoints.dat not kept"
cmp -s "$dir/store/demo/trip of today.trk" "$dir/kept/demo/trip of today.trk" ||
  fail "the saved track not kept"
kept=$(cd "$dir/kept" && find . -type f | LC_ALL=C sort | tr '\n' '|')
[ "$kept" = "./demo/trip of today.trk|./waypoints.dat|" ] || fail "kept more or less: $kept"
echo "ok"
