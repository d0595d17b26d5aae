#!/usr/bin/env bash
# Applies known mutations to the source one at a time, rebuilds, runs the tests (all but the install
# tests) and says for each whether a test failed (killed) or none did (survived), then puts the file back.
# A mutation whose text is no longer in its file is reported as not applied, never silently skipped.
# Usage: bash tools/mutations.sh [-b build dir] [name...]     (default: build/, every mutation below)
# The build directory must be configured already; the exit status is 1 when any mutation survived or could
# not be applied.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
if [[ ${1:-} == -b ]]; then
  build=$2
  shift 2
fi
[[ -f $build/CMakeCache.txt ]] || {
  echo "mutations: $build is not a configured build directory" >&2
  exit 2
}

wanted=("$@")
jobs=$(nproc)
work=$(mktemp -d)
mkdir "$work/saved"
restore() {
  for saved in "$work"/saved/*; do
    [[ -e $saved ]] || continue
    cp "$saved" "$(basename "$saved" | tr '%' '/')"
  done
  rm -rf "$work"
}
trap restore EXIT

status=0
# mutation NAME FILE SED-EXPRESSION WHAT
mutation() {
  local name=$1 file=$2 expression=$3 what=$4
  if ((${#wanted[@]})) && [[ ! " ${wanted[*]} " == *" $name "* ]]; then
    return 0
  fi
  local saved
  saved=$work/saved/$(tr '/' '%' <<<"$file")
  cp "$file" "$saved"
  sed -i "$expression" "$file"
  if cmp -s "$file" "$saved"; then
    echo "mutations: $name NOT APPLIED: its text is no longer in $file"
    rm -f "$saved"
    status=1
    return 0
  fi
  echo "mutations: $name ($what)"
  if ! cmake --build "$build" -j "$jobs" >"$work/build.log" 2>&1; then
    echo "mutations: $name does not build (counted as killed by the compiler)"
  elif ctest --test-dir "$build" -LE install -j "$jobs" >"$work/ctest.log" 2>&1; then
    echo "mutations: $name SURVIVED: every test passed"
    status=1
  else
    echo "mutations: $name killed by:"
    sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|SEGFAULT\|Subprocess aborted\|Exception\).*/    \1/p' \
      "$work/ctest.log"
  fi
  cp "$saved" "$file"
  rm -f "$saved"
}

# top_is_zero stays used, so that the build with warnings as errors still compiles the mutation.
mutation M2 src/engine/field_codec.cpp \
  's/field\.is_prime = top_is_zero \& at_or_above_p \& field_is_zero(reduced_low);/field.is_prime = (top_is_zero | 1) \& at_or_above_p \& field_is_zero(reduced_low);/' \
  'the scalar decoder reads a 33-byte field whose low 32 bytes are p (2^256 + p) as p'
mutation M5 src/app/secret_input.cpp \
  's/most = max_secret_bytes + 2;/most = max_secret_bytes + 1;/' \
  'gen - reads one byte less, so 16 MiB, a line feed and more are cut to 16 MiB'
mutation M8 src/app/share_input.cpp \
  's/~ClearedBuffer() { secure_clear(bytes_, used_); }/~ClearedBuffer() {}/' \
  'the standard-input buffer of comb is left uncleared'
mutation M12 src/engine/default_field_recover.cpp \
  's/lengths_differ_ = lengths_differ_ || line_chunks_ != pieces_;/lengths_differ_ = lengths_differ_ || line_chunks_ < pieces_;/' \
  'a later line with more chunks than the first is read, its extra chunks ignored'
mutation M25T src/engine/worker_stacks.cpp \
  's/^    secure_clear(stack, stack_bytes);$//' \
  'a worker thread stack is unmapped without being cleared'
mutation M18 src/app/hardening.cpp \
  's/static_cast<void>(::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0));//' \
  'the process stays dumpable'

mutation utf8-erase src/app/terminal_lines.cpp \
  's/        if (utf8) {/        if (utf8 \&\& false) {/' \
  'an erase in UTF-8 mode takes one byte of a character, not the whole character'
mutation sigcont-mode src/app/terminal_lines.cpp \
  '/^    ::tcsetattr(mode_fd, TCSANOW, \&reader_mode);$/d' \
  'SIGCONT does not set the reader'"'"'s mode again (after SIGSTOP echo stays as the shell left it)'
mutation other-terminal src/app/terminal_lines.cpp \
  's/if (group < 0) return errno == ENOTTY;/if (group < 0) return false;/' \
  'a terminal that is not the controlling one never gets the mode back after a stop'
mutation typed-ahead src/app/terminal_lines.cpp \
  's/  if (show_typed) take_typed_ahead();//' \
  'lines and a Ctrl-D typed before comb'"'"'s prompt are read after leaving canonical mode'
mutation c1-echo src/app/terminal_lines.cpp \
  's/const bool c1 = lead == 0xc2/const bool c1 = false \&\& lead == 0xc2/' \
  'comb echoes a C1 control raw'
mutation fill-wipe src/lib/bounded_fill.cpp \
  's/          secure_clear(state.held.data() + state.held_at, part);//' \
  'the bytes of a caller'"'"'s fill block are not wiped as they are handed out'
mutation sigpipe src/app/main.cpp \
  's/^  brak::app::catch_broken_pipe();$//' \
  'a reader that closes early kills the run by SIGPIPE before anything is cleared'
mutation siphash src/engine/draw_repeats.cpp \
  's/s.v1 = rotate(s.v1, 13);/s.v1 = rotate(s.v1, 12);/' \
  'the hash of the check of repeats is not SipHash-2-4'
mutation repeats-key src/engine/default_field_generate.cpp \
  's/      check.key = repeats_key_of(check.bytes);/      check.key = repeats_key(coefficients);/' \
  'the key of the check of repeats comes from the values drawn again, not from the stream after them'
mutation key-handback src/engine/default_field_generate.cpp \
  's/      held = check.bytes;//' \
  'after a repeat the redraws skip the key'"'"'s bytes instead of taking them back'
mutation line-buffer src/engine/default_field_generate.cpp \
  's/      ~ClearedLine() { secure_clear(text.data(), text.size()); }/      ~ClearedLine() {}/' \
  'the one buffer that gen writes its lines through is freed without being wiped'
mutation each-after-failed-fill src/lib/api.cpp \
  's/              if (!state.failed) each(line);/              each(line);/' \
  'split_each hands out lines after its fill failed at the key of the check of repeats'
mutation stream-failure src/lib/api.cpp \
  's/^              state.failed = true;$//' \
  'a split whose stream failed at the key of the check of repeats still hands out its lines'

# The build is left as the restored source makes it.
cmake --build "$build" -j "$jobs" >/dev/null 2>&1 || true
exit $status
