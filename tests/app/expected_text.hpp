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

inline const std::string chosen_flags =
    "\n"
    "Flags:\n"
    "  -p  -prime          \n"
    "      -help           Prints help information.\n"
    "      -man            Prints the auto-generated manpage.\n";

inline const std::string gen_help = "Usage: brak gen [flags] <arg0> <arg1>\n" + chosen_flags;

inline const std::string comb_help =
    "Usage: brak comb [flags]\n\nregenerate key from secrets (specify as arguments)\n" + chosen_flags;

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

inline const std::string chosen_options =
    ".Pp\nThe options are as follows:\n.Bl -tag -width indent\n.It Fl p Fl prime\n.It Fl help\n"
    "Prints help information.\n.It Fl man\nPrints the auto-generated manpage.\n.El\n";

inline const std::string gen_page =
    ".Dt BRAK-GEN 1\n.Os\n.Sh NAME\n.Nm brak-gen\n.Nd \n.Sh SYNOPSIS\n.Nm brak\n.Ar gen\n.Op Fl p Ar string\n"
    ".Op Fl help\n.Op Fl man\n.Ar arg0\n.Ar arg1\n.Sh DESCRIPTION\n" +
    chosen_options;

inline const std::string stored_gen_page =
    ".Dt BRAK-GEN 1\n.Os\n.Sh NAME\n.Nm brak-gen\n.Nd \n.Sh SYNOPSIS\n.Nm brak\n.Ar gen\n.Ar arg0\n.Ar arg1\n"
    ".Sh DESCRIPTION\n";

inline const std::string comb_page =
    ".Dt BRAK-COMB 1\n.Os\n.Sh NAME\n.Nm brak-comb\n.Nd regenerate key from secrets (specify as arguments)\n"
    ".Sh SYNOPSIS\n.Nm brak\n.Ar comb\n.Op Fl p Ar string\n.Op Fl help\n.Op Fl man\n.Sh DESCRIPTION\n"
    "regenerate key from secrets (specify as arguments)\n" +
    chosen_options;

}  // namespace brak::app::testing
