// The real terminal under the console, keyboard and speaker, through ncursesw.
// Whenever the program is about to sleep, the console's cells that changed
// since the last frame are copied to the curses screen, and curses sends only
// the cells that differ from what the terminal shows.
#include "term/terminal.h"
#include "base/cp437.h"
#include "base/events.h"
#include "base/fatal_signals.h"
#include "term/keyboard_queue.h"
#include "term/screen.h"
#include "term/sound_bell.h"
#include "term/terminal_codes.h"
#include "term/terminal_keys.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h> // tputs, for the bytes that give the terminal back
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

enum { SHOWN_ROWS = 24 }; // row 25 of the console is never shown
// A window being dragged sends a stream of size changes: the screen is drawn
// again once no change has come for this long.
const usec RESIZE_SETTLE = 60000;
const unsigned char CTRL_L = 12;
// A lone Esc is told from the start of a key's sequence by nothing following
// it for this long.
const usec ESC_WAIT = 25000;

volatile sig_atomic_t active = 0;
SCREEN *curses_screen = nullptr;
termios shell_modes;
// What gives the terminal back from inside a signal handler, where curses
// cannot be called: worked out in advance, written in one go.
char restore_bytes[256];
size_t restore_length = 0;
// A terminal without a screen of its own for full-screen programs is cleared
// on the way out, so that the shell's prompt starts on a clean line.
char clear_bytes[64];
size_t clear_length = 0;
int resize_pipe[2] = {-1, -1};
int settle_event = 0; // the redraw after a resize, while the size still changes

int colours = 0;      // 0: plain, with reverse video for a coloured background
short pair_of[16][8]; // colour pair of each foreground and background, 0: none yet
short next_pair = 1;
unsigned long drawn_generation = 0;
bool draw_all = true;  // the terminal's picture is unknown: draw every cell
int cursor_shown = -1; // curses cursor visibility last set
// The console's cells as they were last copied to curses (valid unless draw_all).
CELL drawn[SHOWN_ROWS][SCREEN_COLS];
// Where the console stands on a terminal larger than it: centred.
int top = 0, left = 0;
// Too small a terminal shows a notice; keys typed meanwhile wait here, so
// that nothing happens unseen behind it.
bool too_small = false;
std::string held_keys;
// The terminal's bytes, read as keys; the time-out that ends a lone Esc or a
// sequence cut short.
std::optional<KEY_DECODER> key_decoder;
int key_wait_event = 0;

struct GLYPH {
    wchar_t ch;
    attr_t attrs; // A_ALTCHARSET for a character of the alternate set
};
GLYPH glyphs[256];

struct sigaction old_winch_action;

// Every byte shows as its code page 437 glyph when the locale can write it in
// one column, else through the terminal's line-drawing set, else as ASCII.
void choose_glyphs() {
    for (int b = 0; b < 256; ++b) {
        wchar_t wc = cp437_to_unicode((unsigned char)b);
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        if (std::wcrtomb(bytes, wc, &state) != size_t(-1) && wcwidth(wc) == 1) {
            glyphs[b] = GLYPH{wc, A_NORMAL};
        } else if (char letter = cp437_line_char((unsigned char)b)) {
            chtype acs = NCURSES_ACS(letter);
            glyphs[b] = GLYPH{wchar_t(acs & A_CHARTEXT), attr_t(acs & A_ATTRIBUTES)};
        } else {
            glyphs[b] = GLYPH{wchar_t(cp437_ascii((unsigned char)b)), A_NORMAL};
        }
    }
}

short colour_pair(short fg, short bg) {
    short &pair = pair_of[fg][bg];
    if (pair == 0 && next_pair < COLOR_PAIRS && init_pair(next_pair, fg, bg) == OK)
        pair = next_pair++;
    return pair;
}

cchar_t cell_glyph(CELL cell) {
    const GLYPH &g = glyphs[cell.ch];
    CELL_LOOK look = cell_look(cell.attr, colours);
    attr_t attrs = g.attrs;
    if (look.bold) attrs |= A_BOLD;
    if (look.blink) attrs |= A_BLINK;
    if (look.reverse) attrs |= A_REVERSE;
    short pair = colours ? colour_pair(look.fg, look.bg) : 0;
    wchar_t text[2] = {g.ch, 0};
    cchar_t out;
    setcchar(&out, text, attrs, pair, nullptr);
    return out;
}

void set_cursor(int visibility) {
    if (visibility == cursor_shown) return;
    curs_set(visibility);
    cursor_shown = visibility;
}

// The notice of a terminal too small, its words wrapped to the terminal's width.
void draw_notice() {
    erase();
    char text[200];
    std::snprintf(text, sizeof text,
                  "Norvak needs a terminal of at least %dx%d; this one is %dx%d. It goes on "
                  "once the terminal is large enough.",
                  int(SCREEN_COLS), int(SHOWN_ROWS), COLS, LINES);
    const char *p = text;
    for (int row = 0; row < LINES && *p; ++row) {
        while (*p == ' ')
            ++p;
        int length = int(std::strlen(p));
        if (length > COLS) {
            // The last space that leaves a whole word on this row; a word
            // wider than the terminal is cut.
            length = COLS;
            while (length > 0 && p[length] != ' ')
                --length;
            if (length == 0) length = COLS;
        }
        mvaddnstr(row, 0, p, length);
        p += length;
    }
    leaveok(stdscr, TRUE);
    set_cursor(0);
    refresh();
}

bool same_cell(CELL a, CELL b) {
    return a.ch == b.ch && a.attr == b.attr;
}

// Copies to curses the cells that changed since the last frame, in runs.
void copy_changed_cells() {
    const SCREEN_STATE &s = screen_state();
    cchar_t run[SCREEN_COLS];
    for (int r = 0; r < SHOWN_ROWS; ++r) {
        const CELL *now = s.cells[r];
        if (!draw_all && std::memcmp(now, drawn[r], sizeof drawn[r]) == 0) continue;
        for (int c = 0; c < SCREEN_COLS;) {
            if (!draw_all && same_cell(now[c], drawn[r][c])) {
                ++c;
                continue;
            }
            int from = c;
            while (c < SCREEN_COLS && (draw_all || !same_cell(now[c], drawn[r][c]))) {
                run[c - from] = cell_glyph(now[c]);
                drawn[r][c] = now[c];
                ++c;
            }
            mvadd_wchnstr(top + r, left + from, run, c - from);
        }
    }
    draw_all = false;
}

void draw_console() {
    const SCREEN_STATE &s = screen_state();
    copy_changed_cells();
    int visibility = s.cursor_shape == NOCURSOR ? 0 : s.cursor_shape == SOLIDCURSOR ? 2 : 1;
    if (s.cursor_row > SHOWN_ROWS) visibility = 0;
    // A hidden cursor is left wherever the last cell put it.
    leaveok(stdscr, visibility == 0 ? TRUE : FALSE);
    if (visibility) move(top + s.cursor_row - 1, left + s.cursor_col - 1);
    // Hide before and show after the cells go out, so the cursor never
    // stands visible on its way.
    if (visibility == 0) set_cursor(0);
    refresh();
    if (visibility) set_cursor(visibility);
}

// Before the program sleeps: show what changed since the last time.
void draw() {
    if (!active || event_pending(settle_event)) return;
    if (too_small) {
        if (draw_all) draw_notice();
        draw_all = false;
        return;
    }
    const SCREEN_STATE &s = screen_state();
    if (!draw_all && s.generation == drawn_generation) return;
    drawn_generation = s.generation;
    draw_console();
}

// Everything is sent again at the next frame, whatever curses thinks the
// terminal shows.
void repaint() {
    clearok(curscr, TRUE);
    draw_all = true;
}

// The console's place on a terminal of LINES x COLS.
void place_console() {
    too_small = LINES < SHOWN_ROWS || COLS < SCREEN_COLS;
    top = too_small ? 0 : (LINES - SHOWN_ROWS) / 2;
    left = too_small ? 0 : (COLS - SCREEN_COLS) / 2;
    if (too_small) return;
    for (unsigned char byte : held_keys)
        key_queue_push(byte);
    held_keys.clear();
}

void deliver_key(unsigned char byte) {
    if (too_small)
        held_keys += char(byte);
    else
        key_queue_push(byte);
}

void ring_bell() {
    if (active) beep();
}

// Ctrl-L asks for the whole terminal to be drawn again, as in every
// full-screen program; the system never sees it.
void deliver_keys(const std::vector<PC_KEY> &keys) {
    for (const PC_KEY &k : keys) {
        if (k.length == 1 && k.bytes[0] == CTRL_L) {
            repaint();
            continue;
        }
        for (int i = 0; i < k.length; ++i)
            deliver_key(k.bytes[i]);
    }
}

void key_wait_over() {
    key_wait_event = 0;
    std::vector<PC_KEY> keys;
    key_decoder->time_out(keys);
    deliver_keys(keys);
}

bool input_hung_up() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Standard input is readable: the keys its bytes complete. What may still be
// the start of a key waits a moment for the rest.
void read_keys() {
    char bytes[512];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) {
        if ((n == 0 || (errno != EINTR && errno != EAGAIN)) && input_hung_up()) {
            // The terminal is gone, so no key can ever come: end as on a hang-up.
            terminal_end();
            fatal_signal_end(SIGHUP);
        }
        return;
    }
    event_cancel(key_wait_event);
    key_wait_event = 0;
    std::vector<PC_KEY> keys;
    key_decoder->take(bytes, size_t(n), keys);
    deliver_keys(keys);
    if (key_decoder->waiting()) key_wait_event = event_at(clock_now() + ESC_WAIT, key_wait_over);
}

void on_resize_signal(int) {
    int saved = errno;
    [[maybe_unused]] ssize_t n = write(resize_pipe[1], "", 1);
    errno = saved;
}

// The size has stopped changing: take it and draw everything anew.
void settle_resize() {
    settle_event = 0;
    winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resize_term(ws.ws_row, ws.ws_col);
    place_console();
    erase();
    repaint();
}

void resize() {
    char drain[64];
    while (read(resize_pipe[0], drain, sizeof drain) > 0) {
    }
    event_cancel(settle_event);
    settle_event = event_at(clock_now() + RESIZE_SETTLE, settle_resize);
}

// Gives the terminal back without curses: usable from a signal handler.
void restore_in_handler() {
    if (!active) return;
    active = 0;
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, restore_bytes, restore_length);
    tcsetattr(STDOUT_FILENO, TCSANOW, &shell_modes);
}

char *bytes_into = nullptr;
size_t *length_into = nullptr;
size_t room_into = 0;

int put_byte(int c) {
    if (*length_into < room_into) bytes_into[(*length_into)++] = char(c);
    return c;
}

// A terminal capability's bytes, worked out now, added to a buffer.
void add_capability(const char *cap, char *bytes, size_t *length, size_t room) {
    const char *s = tigetstr(cap);
    if (!s || s == (const char *)-1) return;
    bytes_into = bytes;
    length_into = length;
    room_into = room;
    tputs(s, 1, put_byte);
}

bool has_capability(const char *cap) {
    const char *s = tigetstr(cap);
    return s && s != (const char *)-1;
}

// What endwin sends, worked out now for the signal handler: colours and
// attributes off, cursor shown, keypad back to normal, the shell's screen
// back (or a clean one).
void prepare_restore_bytes() {
    restore_length = clear_length = 0;
    if (!has_capability("rmcup"))
        add_capability("clear", clear_bytes, &clear_length, sizeof clear_bytes);
    for (const char *cap : {"op", "sgr0", "cnorm", "rmkx", "rmcup"})
        add_capability(cap, restore_bytes, &restore_length, sizeof restore_bytes);
    for (size_t i = 0; i < clear_length && restore_length < sizeof restore_bytes; ++i)
        restore_bytes[restore_length++] = clear_bytes[i];
}

void catch_signals() {
    fatal_signals_catch(restore_in_handler);
    struct sigaction winch {};
    winch.sa_handler = on_resize_signal;
    winch.sa_flags = SA_RESTART;
    sigemptyset(&winch.sa_mask);
    sigaction(SIGWINCH, &winch, &old_winch_action);
}

void release_signals() {
    fatal_signals_release();
    sigaction(SIGWINCH, &old_winch_action, nullptr);
}

void close_resize_pipe() {
    for (int &fd : resize_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

bool colours_wanted() {
    const char *no_color = std::getenv("NO_COLOR");
    return !(no_color && *no_color) && has_colors();
}

// Whether the terminal named by TERM can run a full-screen program; if not,
// says on standard error what is missing. Nothing is sent to the terminal.
bool terminal_usable() {
    const char *term = std::getenv("TERM");
    if (!term || !*term) {
        std::fputs("norvak: TERM is not set, so the terminal type is unknown; set it to the "
                   "terminal's type, for example TERM=xterm-256color\n",
                   stderr);
        return false;
    }
    int error = 0;
    if (setupterm(term, STDOUT_FILENO, &error) != OK) {
        std::fprintf(stderr,
                     "norvak: the terminal type \"%s\" is not known here (no terminfo entry); "
                     "set TERM to the terminal's type, for example TERM=xterm-256color\n",
                     term);
        return false;
    }
    bool addressable = has_capability("cup");
    del_curterm(cur_term);
    if (!addressable) {
        std::fprintf(stderr,
                     "norvak: the terminal type \"%s\" cannot move the cursor, which a "
                     "full-screen program needs; use a terminal that can, for example "
                     "TERM=xterm-256color\n",
                     term);
        return false;
    }
    return true;
}

} // namespace

bool terminal_start() {
    if (active) return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("norvak: needs a terminal (standard input and output must be a terminal)\n",
                   stderr);
        return false;
    }
    if (!terminal_usable()) return false;
    std::setlocale(LC_ALL, "");
    tcgetattr(STDOUT_FILENO, &shell_modes);
    if (pipe2(resize_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::perror("norvak: pipe");
        return false;
    }
    // Our handlers go in first, so curses leaves these signals to us.
    catch_signals();
    curses_screen = newterm(nullptr, stdout, stdin);
    if (!curses_screen) {
        const char *term = std::getenv("TERM");
        std::fprintf(stderr, "norvak: cannot use the terminal type \"%s\"\n", term ? term : "");
        release_signals();
        close_resize_pipe();
        return false;
    }
    raw();
    noecho();
    nonl();
    // Keys are read from the terminal's bytes here, not by curses: the keypad
    // mode makes the terminal send the keys its description names, and
    // loads those names for key_defined.
    keypad(stdscr, TRUE);
    key_decoder.emplace(curses_key_name);
    typeahead(-1); // never leave a picture half drawn because a key is waiting
    colours = 0;
    if (colours_wanted() && start_color() == OK && COLORS >= 8) {
        colours = COLORS;
        // Colour pair 0, which curses goes back to after every frame and
        // which fills the terminal around the screen, is the terminal's own.
        use_default_colors();
    }
    std::memset(pair_of, 0, sizeof pair_of);
    next_pair = 1;
    cursor_shown = -1;
    choose_glyphs();
    prepare_restore_bytes();
    held_keys.clear();
    place_console();
    active = 1;
    draw_all = true;

    static bool exit_hook = false;
    if (!exit_hook) std::atexit(terminal_end);
    exit_hook = true;
    watch_fd(STDIN_FILENO, read_keys);
    watch_fd(resize_pipe[0], resize);
    static bool hooked = false;
    if (!hooked) add_sleep_hook(draw);
    hooked = true;
    set_bell_output(ring_bell);
    return true;
}

void terminal_end() {
    if (!active) return;
    active = 0;
    unwatch_fd(STDIN_FILENO);
    unwatch_fd(resize_pipe[0]);
    event_cancel(settle_event);
    settle_event = 0;
    event_cancel(key_wait_event);
    key_wait_event = 0;
    key_decoder.reset();
    set_bell_output(nullptr);
    endwin();
    if (clear_length) {
        std::fflush(stdout);
        [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, clear_bytes, clear_length);
    }
    delscreen(curses_screen);
    curses_screen = nullptr;
    release_signals();
    close_resize_pipe();
}
