#!/bin/sh
# xzcheck_test.sh XZCHECK SAMPLE: xzcheck's output equals `xz -dc`'s for
# streams made from SAMPLE; a non-XZ file exits 1 naming the result.
set -eu
xzcheck=$1
sample=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c 300000 "$sample" > "$tmp/in"
for opts in "--check=crc32 --arm --lzma2=preset=9e" "--check=none -1 --block-size=40000"; do
  xz -c $opts "$tmp/in" > "$tmp/in.xz"
  xz -dc "$tmp/in.xz" > "$tmp/want"
  "$xzcheck" "$tmp/in.xz" > "$tmp/got"
  cmp "$tmp/want" "$tmp/got"
done
printf 'not an xz stream' > "$tmp/bad"
if "$xzcheck" "$tmp/bad" > "$tmp/out" 2> "$tmp/err"; then
  echo "xzcheck accepted a non-XZ file" >&2
  exit 1
fi
grep -qx XZ_FORMAT_ERROR "$tmp/err"
[ ! -s "$tmp/out" ]
echo "xzcheck ok"
