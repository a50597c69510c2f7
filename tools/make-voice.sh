#!/bin/sh
# Records the 33 spoken words of the voice announcer and the alarms into voice/words/: one
# RIFF WAVE file per resource name (SOUND1 ... SOUND19, SOUND20 ... SOUND90, SOUND100,
# SOUND1000, SOUNDPOINT; the alarms' SOUNDOFFROUTE, SOUNDONROUTE, SOUNDARRIVED), PCM, mono, 8000 samples per second, 8 bits unsigned, with an INFO list chunk
# naming the word. Run at development time only; the files it writes are committed and the
# build embeds them (voice/embed_words.cmake). Needs espeak-ng, sox and python3.
#
#   tools/make-voice.sh [voice]     (espeak-ng voice, "en" unless given)
set -eu

VOICE=${1:-en}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT="$ROOT/voice/words"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

for tool in espeak-ng sox python3; do
  command -v "$tool" >/dev/null || { echo "make-voice.sh: $tool is missing" >&2; exit 1; }
done
mkdir -p "$OUT"

# name:word pairs, the words as espeak-ng should say them ("_" for a blank).
WORDS="SOUND1:one SOUND2:two SOUND3:three SOUND4:four SOUND5:five SOUND6:six
SOUND7:seven SOUND8:eight SOUND9:nine SOUND10:ten SOUND11:eleven SOUND12:twelve
SOUND13:thirteen SOUND14:fourteen SOUND15:fifteen SOUND16:sixteen SOUND17:seventeen
SOUND18:eighteen SOUND19:nineteen SOUND20:twenty SOUND30:thirty SOUND40:forty
SOUND50:fifty SOUND60:sixty SOUND70:seventy SOUND80:eighty SOUND90:ninety
SOUND100:hundred SOUND1000:thousand SOUNDPOINT:point
SOUNDOFFROUTE:off_route SOUNDONROUTE:on_route SOUNDARRIVED:arrived"

for pair in $WORDS; do
  name=${pair%%:*}
  word=$(printf '%s' "${pair#*:}" | tr _ ' ')
  espeak-ng -v "$VOICE" -s 170 -w "$TMP/$name-raw.wav" "$word"
  # Down to 8 kHz, 8-bit unsigned, mono, without dither (so that a rerun gives the same
  # bytes); the silence espeak-ng leaves before and after the word trimmed, 20 ms kept.
  sox "$TMP/$name-raw.wav" -D -r 8000 -b 8 -e unsigned-integer -c 1 "$TMP/$name.wav" \
    silence 1 0.01 0.1% reverse silence 1 0.01 0.1% reverse pad 0.02 0.02
  python3 - "$TMP/$name.wav" "$OUT/$name.wav" "$word" <<'PY'
# Inserts a LIST INFO chunk (INAM: the word) after the "fmt " chunk of a RIFF WAVE file.
import struct, sys
src, dst, word = sys.argv[1], sys.argv[2], sys.argv[3].encode("ascii") + b"\0"
data = open(src, "rb").read()
assert data[0:4] == b"RIFF" and data[8:12] == b"WAVE"
chunks, pos = [], 12
while pos + 8 <= len(data):
    tag, length = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
    body = data[pos + 8:pos + 8 + length]
    chunks.append((tag, body))
    pos += 8 + length + (length & 1)
def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")
info = b"INFO" + chunk(b"INAM", word)
out = b"".join(chunk(t, b) for t, b in chunks if t == b"fmt ")
out += chunk(b"LIST", info)
out += b"".join(chunk(t, b) for t, b in chunks if t == b"data")
open(dst, "wb").write(b"RIFF" + struct.pack("<I", 4 + len(out)) + b"WAVE" + out)
PY
done
ls -l "$OUT"
