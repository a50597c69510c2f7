#!/usr/bin/env bash
# The files the demo's user made or changed in the demo store, kept before the store goes.
#
# Usage: keep-files.sh list STORE            write the store's manifest (what the demo wrote)
#                                            to standard output
#        keep-files.sh keep STORE MANIFEST DIR
#                                            copy every file of STORE that is not as MANIFEST
#                                            lists it into DIR (kept with its folders), and
#                                            say which; nothing, and no DIR, when there are none
#
# Left out: the receiver's terminal and log (sim-path, sim-log), ComPorts.txt, the last
# session (Session.set) and hidden files (an interrupted save's temporaries).
set -euo pipefail

manifest_of() {
  (cd "$1" && find . -type f ! -name sim-path ! -name sim-log ! -name ComPorts.txt \
    ! -name Session.set ! -name '.*' -print0 | LC_ALL=C sort -z | xargs -0 -r sha1sum)
}

case "${1:-}" in
  list)
    manifest_of "$2"
    ;;
  keep)
    store=$2 manifest=$3 dir=$4
    changed=$(manifest_of "$store" | grep -vxF -f "$manifest" | sed 's/^[0-9a-f]*  \.\///' || true)
    [ -n "$changed" ] || exit 0
    while IFS= read -r file; do
      mkdir -p "$dir/$(dirname "$file")"
      cp -p "$store/$file" "$dir/$file"
    done <<<"$changed"
    echo "The files you made or changed in the demo are kept in $dir:"
    sed 's/^/  /' <<<"$changed"
    ;;
  *)
    echo "usage: keep-files.sh list STORE | keep STORE MANIFEST DIR" >&2
    exit 2
    ;;
esac
