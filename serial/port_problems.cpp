/*
 * Collects why ports failed and, at exit, prints on standard error those reasons the caller has
 * not already told. The finished text is a reason's identity: a repeat is kept once, and a reason
 * counts as told when the same text is in the second list. The last opening's reason is held per
 * port, so a good opening clears it while the exit list keeps it.
 */
#include "serial/port_problems.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::vector<std::string> problems;
std::vector<std::string> told_problems; // told by the caller already: not again at exit
// Why each port's last opening had nothing attached; empty when it had its line.
std::string open_problems[4];

bool listed(const std::vector<std::string> &list, const std::string &text) {
    for (const std::string &p : list)
        if (p == text) return true;
    return false;
}

void tell_problems() {
    for (const std::string &p : problems)
        if (!listed(told_problems, p)) std::fprintf(stderr, "norvak: %s\n", p.c_str());
}

} // namespace

std::string port_problem_note(int com, const std::string &path, const std::string &reason) {
    std::string text = "COM" + std::to_string(com + 1) + " (" + path + "): " + reason;
    if (listed(problems, text)) return text;
    static bool telling_at_exit = false;
    // Registered with the first problem, once the lists exist, so that exit runs it before it
    // destroys them.
    if (!telling_at_exit) std::atexit(tell_problems);
    telling_at_exit = true;
    problems.push_back(text);
    return text;
}

void port_problem_opened(int com, const std::string &problem) {
    open_problems[com & 3] = problem;
}

std::string serial_open_problem(int com) {
    return open_problems[com & 3];
}

void serial_open_problem_told(int com) {
    const std::string &text = open_problems[com & 3];
    if (!text.empty() && !listed(told_problems, text)) told_problems.push_back(text);
}

void serial_note_problem(int com, const std::string &path, const std::string &reason) {
    port_problem_note(com & 3, path, reason);
}

const std::vector<std::string> &serial_problems() {
    return problems;
}

void port_problems_reset() {
    problems.clear();
    told_problems.clear();
    for (std::string &p : open_problems)
        p.clear();
}
