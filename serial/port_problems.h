#pragma once
// Why a port has nothing on its line, and what went wrong with a device or
// the trace: kept for the caller, and told on standard error when the
// program ends unless the caller told it.
#include <string>
#include <vector>

// Why the last opening of COM(com + 1) had nothing attached, in the words of
// serial_check and of the list told at exit, "COM2 (/dev/ttyUSB0): no such
// device"; empty when it had its line. Kept after the port closes, until it
// opens again.
std::string serial_open_problem(int com);
// The caller has told that reason itself: the list at exit leaves it out.
void serial_open_problem_told(int com);

// A reason to tell at exit, about COM(com + 1) on `path`; each told once.
void serial_note_problem(int com, const std::string &path, const std::string &reason);
// The reasons collected so far.
const std::vector<std::string> &serial_problems();

// Serial side ---------------------------------------------------------------
// Notes reason about COM(com + 1) on path and returns its text, "COM2
// (/dev/ttyUSB0): no such device".
std::string port_problem_note(int com, const std::string &path, const std::string &reason);
// The last opening of COM(com + 1) had nothing attached because of problem
// (a text port_problem_note gave), or had its line ("").
void port_problem_opened(int com, const std::string &problem);
// Every reason forgotten.
void port_problems_reset();
