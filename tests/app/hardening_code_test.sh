#!/usr/bin/env bash
# The compiler's hardening, read from the built ELF files: a linked file (brak or libbrak.so.0) and the
# objects of brak's own code that went into it (archives or object files).
# - Stack canaries: some of brak's own functions in the linked file call __stack_chk_fail (the C and C++
#   libraries' calls do not count).
# - Stack-clash probes: some own function of the linked file touches its large frame a page at a time.
# - Control-flow protection: every own object carries the IBT and SHSTK properties (set by the same flags
#   as the canaries and probes, so that an object missing from them shows here). The linked file keeps
#   them only when every input has them; where it lacks them, the C library's start-up object (crti.o, of
#   the same build as the rest of the C library) must be what lacks them, so that the loss is the C
#   library's and never brak's.
# - Relocations resolved at start-up (BIND_NOW) and a stack that is not executable (GNU_STACK without E).
# Usage: hardening_code_test.sh <C compiler> <linked file> <own archive or object>...
set -eu
compiler=$1
linked=$2
shift 2
fail() { echo "$linked: $*"; exit 1; }

# The functions of a disassembly that contain a line matching a pattern, one demangled name a line.
functions_with() {
  awk -v pattern="$1" '/^[0-9a-f]+ <.*>:$/ { name = $0; sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name) }
                       $0 ~ pattern && name != "" { print name; name = "" }'
}
own() { grep -E '(^|[^[:alnum:]_])(brak::|brak_[a-z_]+$|main$)' || true; }

disassembly=$(objdump -d -C --no-show-raw-insn "$linked")
canaries=$(functions_with 'call.*<__stack_chk_fail' <<<"$disassembly" | own | wc -l)
((canaries > 0)) || fail "none of brak's own functions calls __stack_chk_fail"
probes=$(functions_with 'or[lq]? +\$0x0,(0x[0-9a-f]+)?\(%rsp\)' <<<"$disassembly" | own | wc -l)
((probes > 0)) || fail "none of brak's own functions probes its stack frame a page at a time"
total=$(functions_with '.' <<<"$disassembly" | own | wc -l)
echo "$linked: $canaries of brak's $total own functions check a stack canary, $probes probe their frame"

for object in "$@"; do
  # readelf -n names each member of an archive in a "File:" line; every member must carry both properties.
  # A single object has no "File:" line.
  unmarked=$(readelf -n "$object" | awk -v object="$object" '
    /^File: / { if (file != "" && !marked) print file; file = $2; marked = 0 }
    /x86 feature: .*IBT.*SHSTK|x86 feature: .*SHSTK.*IBT/ { marked = 1 }
    END { if (file == "") file = object; if (!marked) print file }')
  [[ -z $unmarked ]] || fail "objects without the IBT and SHSTK properties: $unmarked"
done

if ! readelf -n "$linked" | grep -Eq 'x86 feature: IBT, SHSTK'; then
  crti=$("$compiler" -print-file-name=crti.o)
  if readelf -n "$crti" | grep -q 'x86 feature:.*IBT'; then
    fail "no IBT and SHSTK property, though the C library's $crti has it"
  fi
  echo "$linked: no IBT and SHSTK property, as the C library's $crti has none; every one of brak's own objects has both"
fi

readelf -dW "$linked" | grep -Eq '\(FLAGS_1\).*\bNOW\b|\(BIND_NOW\)' ||
  fail "relocations are not all resolved at start-up"
stack=$(readelf -lW "$linked" | grep GNU_STACK) || fail "no GNU_STACK segment, so the stack would be executable"
[[ $(awk '{ print $(NF - 1) }' <<<"$stack") != *E* ]] || fail "the stack is executable: $stack"
