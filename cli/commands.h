#pragma once
// The commands' handlers, one file each beside the table in
// cli/command_line.cpp: each runs its command as the options ask and returns
// the exit status.
struct COMMAND_OPTIONS;

namespace cli {

int run_read(const COMMAND_OPTIONS &o);    // cli/read.cpp
int run_program(const COMMAND_OPTIONS &o); // cli/program.cpp
int run_show(const COMMAND_OPTIONS &o);    // cli/show.cpp
int run_decode(const COMMAND_OPTIONS &o);  // cli/image.cpp
int run_encode(const COMMAND_OPTIONS &o);  // cli/image.cpp
int run_ports(const COMMAND_OPTIONS &o);   // cli/ports.cpp
int run_run(const COMMAND_OPTIONS &o);     // cli/run.cpp
int run_label(const COMMAND_OPTIONS &o);   // cli/label.cpp
int run_log(const COMMAND_OPTIONS &o);     // cli/log.cpp
int run_who(const COMMAND_OPTIONS &o);     // cli/who.cpp
int run_return(const COMMAND_OPTIONS &o);  // cli/return.cpp
int run_replace(const COMMAND_OPTIONS &o); // cli/replace.cpp
int run_roles(const COMMAND_OPTIONS &o);   // cli/roles.cpp
int run_name(const COMMAND_OPTIONS &o);    // cli/name.cpp
int run_diff(const COMMAND_OPTIONS &o);    // cli/diff.cpp
int run_help(const COMMAND_OPTIONS &o);    // cli/command_line.cpp, beside the table

} // namespace cli
