#pragma once
// A real terminal for end-to-end tests: runs a program in a pseudo-terminal,
// feeds everything it sends into libvterm, sends keys the way the terminal
// would send them, and reads the screen back cell by cell. Rows and columns
// are 1-based, as on the DOS screen.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

// One cell as the terminal holds it, before any mapping to DOS attributes.
struct TERM_CELL {
    char32_t ch;         // 0 for a cell never written
    int fg, bg;          // palette index, or -1 for the terminal's default colour
    bool fg_rgb, bg_rgb; // a direct colour, which no DOS attribute gives
    bool bold, blink, reverse;
};

// Outcome of a program run without a terminal.
struct PLAIN_RUN {
    int status; // as Terminal::exit_status()
    std::string out, err;
};

class Terminal {
  public:
    Terminal();
    ~Terminal(); // a program still running is killed
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    // Starts argv[0] (a path) in a terminal of cols x rows in folder dir
    // (empty: the current one). The program gets TERM=xterm-256color,
    // LC_ALL=C.UTF-8, HOME=dir, a plain PATH, the sanitizer settings of the
    // test, then env: "NAME=value" sets, a bare "NAME" removes.
    bool start(const std::vector<std::string> &argv, const std::string &dir = "",
               const std::vector<std::string> &env = {}, int cols = 80, int rows = 24);
    bool running() const { return pid_ > 0 && !exited_; }
    int pid() const { return pid_; }

    // Keys by name, with any of the prefixes "Shift-", "Ctrl-", "Alt-":
    // "Enter" "Esc" "Tab" "Backspace" "Up" "Down" "Left" "Right" "Home" "End"
    // "PgUp" "PgDn" "Insert" "Delete" "F1".."F12" "Space", "KpEnter" (the
    // keypad's Enter, which follows the keypad mode), or one character
    // ("a", "Alt-x", "Ctrl-c"). An unknown name is recorded in errors().
    void key(std::string_view name);
    // Types UTF-8 text one character at a time.
    void keys(std::string_view text);
    // Sends bytes as the keyboard of another kind of terminal would, for the
    // keys and reports that libvterm's keyboard does not make.
    void keyboard_bytes(std::string_view bytes) { send(bytes.data(), bytes.size()); }

    // Takes what the program sent for up to ms milliseconds; true when
    // something came.
    bool pump(int ms);
    // Waits until done() holds, taking output meanwhile; false on time-out
    // or when the program ended without it holding.
    bool wait_until(const std::function<bool()> &done, int ms = default_wait_ms);
    // Waits until the screen shows text (code page 437) at row, col.
    bool wait_text(int row, int col, std::string_view text, int ms = default_wait_ms);
    bool wait_attr(int row, int col, int attr, int ms = default_wait_ms);

    // Screen read-back. text() and row_text() give code page 437 bytes (a
    // character with no such byte reads '?'); utf8() gives the characters.
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    std::string text(int row, int col, int length) const;
    std::string row_text(int row) const;
    std::string utf8(int row, int col, int length) const;
    TERM_CELL cell(int row, int col) const;
    // The DOS attribute the cell shows: colours mapped back from the palette
    // the program uses (foreground {0,4,2,6,1,5,3,7}[c&7] + (c&8), background
    // the same without brightness, blink as bit 7). Default colours read as
    // light grey on black, bold on a dark colour as bright, reverse as the
    // colours exchanged; -1 for colours no attribute gives.
    int attr(int row, int col) const;
    int cursor_row() const;
    int cursor_col() const;
    bool cursor_visible() const { return cursor_visible_; }
    bool alt_screen() const { return alt_screen_; }
    // Whether the cursor keys are in application mode (ESC O A for Up).
    bool application_keys();
    std::string dump() const; // the screen and its attributes, for failure messages

    // Writes to the terminal as another program would (a message, say), past
    // the program running in it.
    void write_from_outside(std::string_view bytes);
    // Changes the window size; the program gets SIGWINCH.
    void resize(int cols, int rows);

    // Waits for the program to end: its exit code, 128 + the signal that
    // ended it, or -1 on time-out.
    int wait_exit(int ms = default_wait_ms);
    int exit_status() { return wait_exit(); }
    // Ends a program still running (SIGTERM, then SIGKILL) and reaps it.
    void stop();
    // True when the program left the terminal as it found it: main screen,
    // visible cursor, normal cursor keys, and the line settings of the
    // start (echo, canonical input, signals, output processing).
    bool restored();
    // CPU seconds of user and system time of the ended program and its peak
    // resident size in kilobytes, from wait4.
    double child_cpu_seconds() const { return cpu_seconds_; }
    long child_max_rss_kb() const { return max_rss_kb_; }

    // Everything the program sent, and how much.
    const std::string &output() const { return output_; }
    std::size_t bytes_received() const { return output_.size(); }
    int bells() const { return bells_; }

    // Faults of the harness or of its use (unknown key, failed start).
    const std::string &errors() const { return errors_; }
    std::string take_errors() { return std::exchange(errors_, {}); }

    static constexpr int default_wait_ms = 10000;

  private:
    void close_all();
    void send(const char *bytes, std::size_t length);
    void take(int ms);
    bool reap(int options);

    VTerm *vt_ = nullptr;
    VTermScreen *screen_ = nullptr;
    int master_ = -1, pidfd_ = -1, pid_ = -1;
    int cols_ = 80, rows_ = 24;
    bool exited_ = false, hung_up_ = false;
    int status_ = -1;
    double cpu_seconds_ = 0;
    long max_rss_kb_ = 0;
    bool cursor_visible_ = true, alt_screen_ = false;
    int bells_ = 0;
    bool capturing_ = false;
    std::string captured_;
    std::string output_, errors_;
    // Line settings of the terminal before the program ran.
    unsigned start_iflag_ = 0, start_oflag_ = 0, start_lflag_ = 0;

    friend struct TerminalCallbacks;
};

// Runs argv[0] with standard input from /dev/null and standard output and
// error into pipes, in folder dir with the environment start() gives.
PLAIN_RUN run_without_terminal(const std::vector<std::string> &argv, const std::string &dir = "",
                               const std::vector<std::string> &env = {});

// The path of the program name in a folder of PATH, as a shell finds it;
// empty when no folder has it (a program to measure against that is not
// installed, say).
std::string program_on_path(const char *name);
