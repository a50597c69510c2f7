#!/bin/bash
# vellomap-sim --verbose: the first line of its standard output is the pseudo-terminal's path
# and nothing else follows there, so that `head -1` of it names the port; what it tells goes
# to its standard error, as it happens.
set -u
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$sim" --verbose --duration 4 >"$dir/out" 2>"$dir/err" &
pid=$!
for _ in $(seq 100); do [ -s "$dir/out" ] && break; sleep 0.05; done
path=$(head -1 "$dir/out")
[ -c "$path" ] || { echo "no pseudo-terminal named: '$path'"; exit 1; }
# A program opens the port for a moment, as Vellomap's Connect does.
exec 3<>"$path"
sleep 1.5
exec 3>&-
sleep 1
# Told while the simulator still runs: standard error is not held back until the end.
grep -q "a program opened" "$dir/err" || { echo "nothing told on standard error:"; cat "$dir/err"; exit 1; }
wait $pid
[ "$(wc -l <"$dir/out")" -eq 1 ] || { echo "standard output holds more than the path:"; cat "$dir/out"; exit 1; }
echo "ok"
