#!/usr/bin/env bash
# Checks that the five generated manual pages are the pages of the commands they are named after, that
# every page named in a SEE ALSO section is one of them or brak(7), that each has a NAME description for
# whatis, and that brak(7), written by hand, is titled as
# such and refers to all five and to brak(3), the library's page.
# Usage: man_pages_test.sh <directory holding the generated man1 pages> <brak.7>
set -uo pipefail

dir=$1
overview=$2
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

for name in brak brak-gen brak-comb brak-help brak-man; do
  page=$dir/$name.1
  if [[ ! -s $page ]]; then
    fail "$page is missing or empty"
    continue
  fi
  [[ $(head -n 1 "$page") == ".Dd "* ]] || fail "$name.1 does not start with a .Dd line"
  title=$(grep -m 1 '^\.Dt ' "$page")
  [[ $title == ".Dt ${name^^} 1" ]] || fail "$name.1 has the title '$title', expected '.Dt ${name^^} 1'"
  first_name=$(grep -m 1 '^\.Nm ' "$page")
  [[ $first_name == ".Nm $name" ]] || fail "$name.1 names itself '$first_name', expected '.Nm $name'"
  description=$(grep -m 1 '^\.Nd' "$page")
  [[ $description == ".Nd "?* ]] || fail "$name.1 has no NAME description ('$description')"
  while read -r _ target section _; do
    [[ ($section == 1 && -s $dir/$target.1) || ($section == 7 && $target == brak) ]] ||
      fail "$name.1 refers to $target($section), which was not generated"
  done < <(grep '^\.Xr ' "$page")
done

# The pages of gen and comb come from the command chosen on the command line, which carries the global
# prime flag; the stored records that "brak man gen" would print have no flags at all.
for name in brak-gen brak-comb; do
  grep -qx '\.It Fl p Fl prime' "$dir/$name.1" 2>/dev/null || fail "$name.1 does not list the -p/-prime flag"
done
brak_refs=$(grep '^\.Xr ' "$dir/brak.1" 2>/dev/null | sed 's/ ,$//')
[[ $brak_refs == "$(printf '.Xr %s 1\n' brak-comb brak-gen brak-help brak-man; echo '.Xr brak 7')" ]] ||
  fail "brak.1 does not refer to the four subcommand pages and brak(7): [$brak_refs]"

[[ $(grep -m 1 '^\.Dt ' "$overview") == ".Dt BRAK 7" ]] || fail "$overview is not titled '.Dt BRAK 7'"
overview_refs=$(sed -n '/^\.Sh SEE ALSO$/,$p' "$overview" | grep '^\.Xr ' | sed 's/ ,$//')
expected_refs=$(printf '.Xr %s 1\n' brak brak-comb brak-gen brak-help brak-man; echo '.Xr brak 3')
[[ $overview_refs == "$expected_refs" ]] ||
  fail "brak.7 refers to [$overview_refs], expected the five generated pages and brak(3) in order"

((failed == 0)) && echo "ok: five generated pages and brak(7), titles and SEE ALSO references agree"
exit $failed
