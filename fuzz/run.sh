#!/bin/sh
# Runs fuzz targets one after another, each for FUZZ_SECONDS (default 60) at
# low priority, then merges into fuzz/corpus/<name> only the new inputs that
# add coverage. Crashes and hangs are saved in fuzz/out/<name>/.
# Usage: fuzz/run.sh BUILD_DIR [name...]   (names: key_decoder line_editor program telnet
# answer_file)
set -eu
cd "$(dirname "$0")/.."
build=$1
shift
seconds=${FUZZ_SECONDS:-60}
[ $# -gt 0 ] || set -- key_decoder line_editor program telnet answer_file
for name in "$@"; do
  bin=$build/fuzz_$name
  scratch=$build/fuzz-scratch/$name
  case $name in
    key_decoder) opts="-max_len=4096" ;;
    line_editor) opts="-max_len=4099 -dict=fuzz/keys.dict" ;;
    program) opts="-max_len=2049 -dict=fuzz/keys.dict" ;;
    telnet) opts="-max_len=4097 -dict=fuzz/telnet.dict" ;;
    answer_file) opts="-max_len=4096 -dict=fuzz/answer_file.dict" ;;
    *) echo "no fuzz target $name" >&2; exit 1 ;;
  esac
  rm -rf "$scratch"
  mkdir -p "$scratch" "fuzz/out/$name"
  echo "== fuzz_$name, ${seconds}s"
  # New inputs go to the scratch folder (the first); the corpus is only read.
  # shellcheck disable=SC2086
  nice -n 10 "$bin" $opts -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="fuzz/out/$name/" "$scratch" "fuzz/corpus/$name"
  # Edges only, not hit counts: the corpus keeps just what reaches new code.
  nice -n 10 "$bin" -merge=1 -use_counters=0 -artifact_prefix="fuzz/out/$name/" \
    "fuzz/corpus/$name" "$scratch" 2>&1 | grep -E "MERGE-OUTER: [0-9]+ new files" || true
  rm -rf "$scratch"
  echo "fuzz/corpus/$name: $(find "fuzz/corpus/$name" -type f | wc -l) inputs"
done
