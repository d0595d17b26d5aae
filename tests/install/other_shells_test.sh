#!/usr/bin/env bash
# The zsh and fish completions, where those shells are installed: zsh checks the syntax of _brak, fish
# completes a few command lines with brak.fish loaded and the candidates are compared.
# Usage: other_shells_test.sh <completions dir>
set -uo pipefail

dir=$1
ran=0
failed=0

if command -v zsh >/dev/null; then
  ran=1
  zsh -n "$dir/_brak" || {
    echo "FAIL: zsh reports a syntax error in _brak"
    failed=1
  }
fi

if command -v fish >/dev/null; then
  ran=1
  # Each case: the command line with the cursor at its end, then the candidates (names only) in fish's
  # sorted order.
  cases=(
    "brak |comb gen help man"
    "brak -|-help -man -p -prime"
    "brak -p 7 co|comb"
    "brak -p |"
    "brak -p=7 |"
    "brak -prime=7 g|gen"
    "brak gen -|-help -man -p -prime -r -raw"
    "brak comb -|-help -man -p -prime -r -raw -t -threshold"
    "brak gen 2 -|"
    "brak comb -p 7 -m|-man"
    "brak man |comb gen help man"
    "brak help gen |"
  )
  for c in "${cases[@]}"; do
    line=${c%%|*}
    expected=${c#*|}
    got=$(fish --no-config -c "source '$dir/brak.fish'; complete -C '$line'" | cut -f 1 | tr '\n' ' ')
    got=${got% }
    if [[ $got != "$expected" ]]; then
      printf 'FAIL: fish on [%s]\n  expected: [%s]\n  got:      [%s]\n' "$line" "$expected" "$got"
      failed=1
    fi
  done
fi

if ((!ran)); then
  echo "neither zsh nor fish is installed: skipped"
  exit 77
fi
((failed == 0)) && echo "ok: zsh and fish completions"
exit $failed
