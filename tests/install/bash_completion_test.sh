#!/usr/bin/env bash
# Drives the bash completion of brak: fills COMP_WORDS and COMP_CWORD as bash does for a command line with
# the cursor at its end, calls the completion function and compares the candidates.
# Usage: bash_completion_test.sh <completions/brak.bash>
set -uo pipefail

# shellcheck source=/dev/null
source "$1" || exit 1
if [[ $(complete -p brak 2>/dev/null) != "complete -F _brak brak" ]]; then
  echo "FAIL: the file does not register _brak for brak: $(complete -p brak 2>&1)"
  exit 1
fi

passed=0
failed=0

# check EXPECTED WORD...: the words are the command line as bash splits it (so "-p=7" is "-p" "=" "7"),
# the last one being the word under the cursor; EXPECTED lists the candidates, space-separated, in order.
check() {
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _brak brak "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got="${COMPREPLY[*]}"
  if [[ $got == "$expected" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL: %s|\n  expected: [%s]\n  got:      [%s]\n' "$*" "$expected" "$got"
  fi
}

all_subcommands="gen comb help man"
all_flags="-prime -p -help -man"
gen_flags="-raw -r $all_flags"
comb_flags="-raw -r -threshold -t $all_flags"

# The root: subcommands for a word, flags for a dash.
check "$all_subcommands" brak ""
check "gen" brak g
check "comb" brak co
check "$all_flags" brak -
check "-prime -p" brak -p
check "-help" brak -he
check "" brak -x

# The prime flag takes the next word as its value, or an inline value.
check "" brak -prime ""
check "" brak -p ""
check "$all_subcommands" brak -p 257 ""
check "$all_flags" brak -p 257 -
check "$all_subcommands" brak -prime = 257 ""
check "$all_subcommands" brak -p = 257 ""
# "-p=7" is too short to be split at "=": brak takes the next word as the value.
check "" brak -p = 7 ""
check "$all_subcommands" brak -p = 7 251 ""

# Flags of a subcommand come right after its word, before any positional argument.
check "$gen_flags" brak gen -
check "-man" brak gen -m
check "$comb_flags" brak comb -p 251 -
check "$gen_flags" brak -p 251 gen -
check "$comb_flags" brak comb -help -
check "-threshold -t" brak comb -t
check "" brak gen -p ""
check "" brak gen ""
check "" brak gen 2 -
check "" brak gen 2 3 -
check "" brak comb AAAA ""
check "" brak comb AAAA -

# The root takes the first word naming a subcommand even after other words.
check "$gen_flags" brak 5 gen -
check "$all_subcommands" brak 5 ""
check "gen" brak 5 2 g

# help and man take one subcommand name.
check "$all_subcommands" brak help ""
check "gen" brak man g
check "man" brak man ma
check "$all_flags" brak man -
check "$all_subcommands" brak man -p 7 ""
check "" brak man gen ""
check "" brak help comb -

echo "$passed passed, $failed failed"
((failed == 0))
