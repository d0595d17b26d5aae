/*
 * Holds the exact help texts and manual pages that the command-line tests compare with the
 * program's output, byte for byte. Longer texts are joined from shared pieces, so a flag's wording
 * stands in one place for the help and one for the pages. Each of gen and comb has two forms: the
 * full one, printed for the command's own -help or -man, and the stored one, printed by the help
 * and man commands, without the flags shared by every command. A piece must be defined above the
 * texts built from it, since these strings are initialized in order of definition.
 */
#pragma once

#include <string>

namespace brak::app::testing {

// The texts the program prints for its own tree, laid out for 80 columns.

inline const std::string root_help =
    "Usage: brak [flags] [commands]\n"
    "\n"
    "Flags:\n"
    "  -p  -prime          \n"
    "      -help           Prints help information.\n"
    "      -man            Prints the auto-generated manpage.\n"
    "\n"
    "Commands:\n"
    "  gen                 \n"
    "  comb                regenerate key from secrets (specify as arguments)\n"
    "  help                Prints help information.\n"
    "  man                 Prints the auto-generated manpage.\n";

// Begins with a blank line and the heading, so it can follow a text that has no flag list yet. The
// blanks after -prime are part of the output: the name is padded to the description column though
// no description follows.
inline const std::string chosen_flags =
    "\n"
    "Flags:\n"
    "  -p  -prime          \n"
    "      -help           Prints help information.\n"
    "      -man            Prints the auto-generated manpage.\n";

// The flags of gen and comb themselves, before those that every command shows.
inline const std::string gen_flags = "  -r  -raw            keep every byte of a secret read through -\n";
// Descriptions start after 22 characters, the same column as in chosen_flags, so that the joined
// lists line up.
inline const std::string comb_flags =
    "  -r  -raw            print the secret without a line feed after it\n"
    "  -t  -threshold      shares needed to rebuild; more lines are checked\n";

// The substr drops the 8 characters of "\nFlags:\n" from chosen_flags, so the shared flags
// continue the list under the one heading already written.
inline const std::string gen_help = "Usage: brak gen [flags] <arg0> <arg1>\n\nFlags:\n" + gen_flags +
                                    chosen_flags.substr(std::string("\nFlags:\n").size());

// Unlike gen, comb has a description, which stands as its own paragraph between the usage line and
// the flags.
inline const std::string comb_help =
    "Usage: brak comb [flags]\n\nregenerate key from secrets (specify as arguments)\n\nFlags:\n" +
    comb_flags + chosen_flags.substr(std::string("\nFlags:\n").size());

// What "brak help gen" and "brak help comb" print: the stored commands, which hold only their own flags.
inline const std::string stored_gen_help = "Usage: brak gen [flags] <arg0> <arg1>\n\nFlags:\n" + gen_flags;
inline const std::string stored_comb_help =
    "Usage: brak comb [flags]\n\nregenerate key from secrets (specify as arguments)\n\nFlags:\n" + comb_flags;

// The help command shows no flags of its own, so chosen_flags is used whole, with its blank line
// and heading.
inline const std::string help_help =
    "Usage: brak help [flags] <command>\n\nPrints help information.\n" + chosen_flags;

// The manual pages after their ".Dd" line.
inline const std::string root_page =
    ".Dt BRAK 1\n.Os\n.Sh NAME\n.Nm brak\n.Nd \n.Sh SYNOPSIS\n.Nm brak\n.Op Fl p Ar string\n.Op Fl help\n"
    ".Op Fl man\n.Nm brak\n.Ar subcommand\n.Sh DESCRIPTION\n.Pp\nThe options are as follows:\n"
    ".Bl -tag -width indent\n.It Fl p Fl prime\n.It Fl help\nPrints help information.\n.It Fl man\n"
    "Prints the auto-generated manpage.\n.El\n.Pp\nThe subcommands are as follows:\n.Bl -tag -width indent\n"
    ".It Cm gen\n.It Cm comb\nregenerate key from secrets (specify as arguments)\n.It Cm help\n"
    "Prints help information.\n.It Cm man\nPrints the auto-generated manpage.\n.El\n.Sh SEE ALSO\n"
    ".Xr brak-comb 1 ,\n.Xr brak-gen 1 ,\n.Xr brak-help 1 ,\n.Xr brak-man 1\n";

// Must begin with exactly the text of options_start, because the full pages cut that many
// characters off its front. What remains starts at the -p entry and ends with the .El that closes
// the list.
inline const std::string chosen_options =
    ".Pp\nThe options are as follows:\n.Bl -tag -width indent\n.It Fl p Fl prime\n.It Fl help\n"
    "Prints help information.\n.It Fl man\nPrints the auto-generated manpage.\n.El\n";

inline const std::string options_start = ".Pp\nThe options are as follows:\n.Bl -tag -width indent\n";
// Entries only: the list is opened by options_start and closed by whatever is appended after them.
inline const std::string gen_options = ".It Fl r Fl raw\nkeep every byte of a secret read through -\n";
inline const std::string comb_options =
    ".It Fl r Fl raw\nprint the secret without a line feed after it\n"
    ".It Fl t Fl threshold\nshares needed to rebuild; more lines are checked\n";

// The synopsis names the command's own flag first, then the shared ones, then the arguments. With
// no description to print, .Nd is followed by a single blank and .Sh DESCRIPTION directly by the
// options.
inline const std::string gen_page =
    ".Dt BRAK-GEN 1\n.Os\n.Sh NAME\n.Nm brak-gen\n.Nd \n.Sh SYNOPSIS\n.Nm brak\n.Ar gen\n.Op Fl r\n"
    ".Op Fl p Ar string\n.Op Fl help\n.Op Fl man\n.Ar arg0\n.Ar arg1\n.Sh DESCRIPTION\n" +
    options_start + gen_options + chosen_options.substr(options_start.size());

// Here .El is added by hand, since the shared entries that would bring it are left out.
inline const std::string stored_gen_page =
    ".Dt BRAK-GEN 1\n.Os\n.Sh NAME\n.Nm brak-gen\n.Nd \n.Sh SYNOPSIS\n.Nm brak\n.Ar gen\n.Op Fl r\n.Ar arg0\n"
    ".Ar arg1\n.Sh DESCRIPTION\n" +
    options_start + gen_options + ".El\n";

// The description appears twice, after .Nd and under DESCRIPTION. In the synopsis -t has "Ar
// string" because it takes a value, while -r stands alone.
inline const std::string comb_page =
    ".Dt BRAK-COMB 1\n.Os\n.Sh NAME\n.Nm brak-comb\n.Nd regenerate key from secrets (specify as arguments)\n"
    ".Sh SYNOPSIS\n.Nm brak\n.Ar comb\n.Op Fl r\n.Op Fl t Ar string\n.Op Fl p Ar string\n.Op Fl help\n"
    ".Op Fl man\n.Sh DESCRIPTION\nregenerate key from secrets (specify as arguments)\n" +
    options_start + comb_options + chosen_options.substr(options_start.size());

// Differs from comb_page in two places: the synopsis lacks -p, -help and -man, and the option list
// ends after -t.
inline const std::string stored_comb_page =
    ".Dt BRAK-COMB 1\n.Os\n.Sh NAME\n.Nm brak-comb\n.Nd regenerate key from secrets (specify as arguments)\n"
    ".Sh SYNOPSIS\n.Nm brak\n.Ar comb\n.Op Fl r\n.Op Fl t Ar string\n.Sh DESCRIPTION\n"
    "regenerate key from secrets (specify as arguments)\n" +
    options_start + comb_options + ".El\n";

}  // namespace brak::app::testing
