# fish completion for brak.
#
# brak reads flags only at the front of each command's arguments: before the subcommand word for the root,
# right after it for the subcommand. The first word that does not begin with "-" ends flag reading for that
# command, so once a positional argument is written no flag is offered any more. Flags take one dash.

# Prints the candidates for the token under the cursor, one per line, each with its description after a tab.
function __brak_candidates
    set -l tokens (commandline -opc)
    set -l cur (commandline -ct)

    # command: the subcommand chosen so far (empty for the root); reading_flags: whether the current
    # command still reads flags; wants_value: the previous word was a flag that takes the next word as its
    # value; positionals: arguments given to the subcommand so far.
    set -l command ''
    set -l reading_flags 1
    set -l wants_value 0
    set -l positionals 0
    for w in $tokens[2..-1]
        if test $wants_value = 1
            set wants_value 0
            continue
        end
        if test $reading_flags = 1; and string match -q -- '-*' $w
            switch $w
                case -prime -p
                    set wants_value 1
                case '-prime=*' '-p=*'
                    # An inline value is taken only when the whole word is longer than the flag's
                    # name: "-p=7" and "-p=42" leave the value to the next word, as "-t=3" does for
                    # "threshold".
                    if test (string length -- $w) -le 5
                        set wants_value 1
                    end
                case -threshold -t
                    if test "$command" = comb
                        set wants_value 1
                    end
                case '-threshold=*' '-t=*'
                    if test "$command" = comb; and test (string length -- $w) -le 9
                        set wants_value 1
                    end
            end
            continue
        end
        if test -z "$command"
            # The root takes the first word anywhere in its arguments that names a subcommand.
            set reading_flags 0
            if contains -- $w gen comb help man
                set command $w
                set reading_flags 1
            end
        else
            set reading_flags 0
            set positionals (math $positionals + 1)
        end
    end

    if test $wants_value = 1
        return # a decimal prime or threshold: nothing to offer
    end
    if test $reading_flags = 1; and string match -q -- '-*' $cur
        switch "$command"
            case gen
                printf '%s\t%s\n' \
                    -raw 'keep every byte of a secret read through -' \
                    -r 'keep every byte of a secret read through -'
            case comb
                printf '%s\t%s\n' \
                    -raw 'print the secret without a line feed after it' \
                    -r 'print the secret without a line feed after it' \
                    -threshold 'shares needed to rebuild; more lines are checked' \
                    -t 'shares needed to rebuild; more lines are checked'
        end
        printf '%s\t%s\n' \
            -prime 'replace the field prime by a decimal integer' \
            -p 'replace the field prime by a decimal integer' \
            -help 'print help information' \
            -man 'print the manual page'
        return
    end
    # "brak help gen" and "brak man gen" look the first word up among the subcommands; gen takes numbers
    # and a secret and comb share lines, with nothing to offer.
    if test -z "$command"; or begin
            contains -- $command help man; and test $positionals = 0
        end
        printf '%s\t%s\n' \
            gen 'split a secret into share lines' \
            comb 'rebuild the secret from share lines' \
            help 'print the help of brak or of a subcommand' \
            man 'print the manual page of brak or of a subcommand'
    end
end

complete -c brak -f -a '(__brak_candidates)'
