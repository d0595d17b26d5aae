# bash completion for brak                                   -*- shell-script -*-
#
# brak reads flags only at the front of each command's arguments: before the subcommand word for the root,
# right after it for the subcommand. The first word that does not begin with "-" ends flag reading for that
# command, so once a positional argument is written no flag is offered any more. Flags take one dash.

_brak() {
  local subcommands="gen comb help man"
  # The flags of the root; gen and comb add their own before them.
  local flags="-prime -p -help -man"

  # bash splits "-prime=257" at "=" into three words; glue them back so a flag's inline value stays part
  # of the flag, as brak sees it.
  local -a words=()
  local cword=0 i w
  for ((i = 0; i < ${#COMP_WORDS[@]} && i <= COMP_CWORD; i++)); do
    w=${COMP_WORDS[i]}
    if ((i > 1)) && [[ $w == "=" || ${COMP_WORDS[i - 1]} == "=" ]]; then
      words[${#words[@]} - 1]+=$w
    else
      words+=("$w")
    fi
  done
  cword=$((${#words[@]} - 1))
  local cur=${words[cword]}

  # command: the subcommand chosen so far ("" for the root); reading_flags: whether the current command
  # still reads flags; wants_value: the previous word was a flag that takes the next word as its value;
  # positionals: arguments given to the subcommand so far.
  local command="" reading_flags=1 wants_value=0 positionals=0
  for ((i = 1; i < cword; i++)); do
    w=${words[i]}
    if ((wants_value)); then
      wants_value=0
      continue
    fi
    if ((reading_flags)) && [[ $w == -* ]]; then
      case $w in
        -prime | -p) wants_value=1 ;;
        # An inline value is taken only when the whole word is longer than the flag's name: "-p=7"
        # and "-p=42" leave the value to the next word, as "-t=3" does for "threshold".
        -prime=* | -p=*) ((${#w} > 5)) || wants_value=1 ;;
        -threshold | -t) [[ $command == comb ]] && wants_value=1 ;;
        -threshold=* | -t=*) [[ $command == comb ]] && ((${#w} <= 9)) && wants_value=1 ;;
      esac
      continue
    fi
    if [[ -z $command ]]; then
      # The root takes the first word anywhere in its arguments that names a subcommand.
      reading_flags=0
      case $w in
        gen | comb | help | man)
          command=$w
          reading_flags=1
          ;;
      esac
    else
      reading_flags=0
      positionals=$((positionals + 1))
    fi
  done

  local candidates=""
  if ((wants_value)); then
    candidates="" # a decimal prime or threshold: nothing to offer
  elif ((reading_flags)) && [[ $cur == -* ]]; then
    case $command in
      gen) candidates="-raw -r $flags" ;;
      comb) candidates="-raw -r -threshold -t $flags" ;;
      *) candidates=$flags ;;
    esac
  else
    case $command in
      "") candidates=$subcommands ;;
      # "brak help gen" and "brak man gen" look the first word up among the subcommands.
      help | man) ((positionals > 0)) || candidates=$subcommands ;;
      # gen takes numbers and a secret, comb takes share lines: nothing to offer.
    esac
  fi

  COMPREPLY=()
  [[ -n $candidates ]] || return 0
  local candidate
  while IFS= read -r candidate; do
    COMPREPLY+=("$candidate")
  done < <(compgen -W "$candidates" -- "$cur")
  return 0
}

complete -F _brak brak
