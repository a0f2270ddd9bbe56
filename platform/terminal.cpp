// The real terminal under the console, keyboard and speaker, through ncursesw.
// The console's cells are copied to the curses screen whenever the program is
// about to sleep and they changed, so curses sends only the cells that differ.
#include "platform/terminal.h"
#include "platform/cp437.h"
#include "platform/events.h"
#include "platform/keyboard_queue.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "platform/sound_bell.h"
#include "platform/terminal_codes.h"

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

namespace {

enum { SHOWN_ROWS = 24 }; // row 25 of the console is never shown

volatile sig_atomic_t active = 0;
SCREEN *curses_screen = nullptr;
termios shell_modes;
// What gives the terminal back from inside a signal handler, where curses
// cannot be called: worked out in advance, written in one go.
char restore_bytes[256];
size_t restore_length = 0;
int resize_pipe[2] = {-1, -1};

int colours = 0;      // 0: plain, with reverse video for a coloured background
short pair_of[16][8]; // colour pair of each foreground and background, 0: none yet
short next_pair = 1;
unsigned long drawn_generation = 0;
bool draw_all = true; // the terminal's picture is unknown: draw every cell
bool showing_notice = false;
int cursor_shown = -1; // curses cursor visibility last set

struct GLYPH {
    wchar_t ch;
    attr_t attrs; // A_ALTCHARSET for a character of the alternate set
};
GLYPH glyphs[256];

const int CAUGHT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
struct sigaction old_actions[sizeof CAUGHT_SIGNALS / sizeof CAUGHT_SIGNALS[0]];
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

void draw_notice() {
    erase();
    char text[100];
    std::snprintf(text, sizeof text,
                  "Norvak needs a terminal of at least 80x24; this one is %dx%d.", COLS, LINES);
    mvaddstr(0, 0, text);
    set_cursor(0);
    refresh();
}

void draw_console() {
    const SCREEN_STATE &s = screen_state();
    cchar_t row[SCREEN_COLS];
    for (int r = 0; r < SHOWN_ROWS; ++r) {
        for (int c = 0; c < SCREEN_COLS; ++c)
            row[c] = cell_glyph(s.cells[r][c]);
        mvadd_wchnstr(r, 0, row, SCREEN_COLS);
    }
    int visibility = s.cursor_shape == NOCURSOR ? 0 : s.cursor_shape == SOLIDCURSOR ? 2 : 1;
    if (s.cursor_row > SHOWN_ROWS)
        visibility = 0;
    else
        move(s.cursor_row - 1, s.cursor_col - 1);
    // Hide before and show after the cells go out, so the cursor never
    // stands visible on its way.
    if (visibility == 0) set_cursor(0);
    refresh();
    if (visibility) set_cursor(visibility);
}

// Before the program sleeps: show what changed since the last time.
void draw() {
    if (!active) return;
    const SCREEN_STATE &s = screen_state();
    if (!draw_all && s.generation == drawn_generation) return;
    drawn_generation = s.generation;
    draw_all = false;
    if (LINES < SHOWN_ROWS || COLS < SCREEN_COLS) {
        draw_notice();
        showing_notice = true;
        return;
    }
    if (showing_notice) erase();
    showing_notice = false;
    draw_console();
}

void ring_bell() {
    if (active) beep();
}

void push_key(bool is_code, wint_t code, bool alt) {
    unsigned char bytes[2];
    int n = pc_key_bytes(is_code, int(code), is_code ? keyname(int(code)) : nullptr, alt, bytes);
    for (int i = 0; i < n; ++i)
        key_queue_push(bytes[i]);
}

bool input_hung_up() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Standard input is readable: take every key curses can make of it. Esc
// followed at once by a character is that character with Alt.
void read_keys() {
    wint_t ch;
    int got = get_wch(&ch);
    if (got == ERR && input_hung_up()) {
        // The terminal is gone, so no key can ever come: end as on a hang-up.
        terminal_end();
        signal(SIGHUP, SIG_DFL);
        raise(SIGHUP);
        return;
    }
    while (got != ERR) {
        if (got == OK && ch == 27) {
            wint_t next;
            int after = get_wch(&next);
            if (after == OK && next != 27) {
                push_key(false, next, true);
                got = get_wch(&ch);
                continue;
            }
            key_queue_push(27);
            got = after;
            ch = next;
            continue;
        }
        push_key(got == KEY_CODE_YES, ch, false);
        got = get_wch(&ch);
    }
}

void on_resize_signal(int) {
    int saved = errno;
    [[maybe_unused]] ssize_t n = write(resize_pipe[1], "", 1);
    errno = saved;
}

void resize() {
    char drain[64];
    while (read(resize_pipe[0], drain, sizeof drain) > 0) {
    }
    winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resize_term(ws.ws_row, ws.ws_col);
    erase();
    clearok(curscr, TRUE);
    draw_all = true;
}

// Gives the terminal back without curses: usable from a signal handler.
void restore_in_handler() {
    if (!active) return;
    active = 0;
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, restore_bytes, restore_length);
    tcsetattr(STDOUT_FILENO, TCSANOW, &shell_modes);
}

void on_fatal_signal(int sig) {
    restore_in_handler();
    serial_restore_in_handler();
    // The handler was reset to the default on entry: raised again, the
    // signal ends the program as it would have without us.
    raise(sig);
}

int restore_byte(int c) {
    if (restore_length < sizeof restore_bytes) restore_bytes[restore_length++] = char(c);
    return c;
}

// What endwin sends, worked out now for the signal handler: attributes off,
// cursor shown, keypad back to normal, the shell's screen back.
void prepare_restore_bytes() {
    restore_length = 0;
    for (const char *cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
        const char *s = tigetstr(cap);
        if (s && s != (const char *)-1) tputs(s, 1, restore_byte);
    }
}

void catch_signals() {
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof CAUGHT_SIGNALS / sizeof CAUGHT_SIGNALS[0]; ++i) {
        sigaction(CAUGHT_SIGNALS[i], nullptr, &old_actions[i]);
        // A signal the shell told us to ignore (nohup) stays ignored.
        if (old_actions[i].sa_handler == SIG_IGN) continue;
        sigaction(CAUGHT_SIGNALS[i], &action, nullptr);
    }
    struct sigaction winch {};
    winch.sa_handler = on_resize_signal;
    winch.sa_flags = SA_RESTART;
    sigemptyset(&winch.sa_mask);
    sigaction(SIGWINCH, &winch, &old_winch_action);
}

void release_signals() {
    for (size_t i = 0; i < sizeof CAUGHT_SIGNALS / sizeof CAUGHT_SIGNALS[0]; ++i)
        sigaction(CAUGHT_SIGNALS[i], &old_actions[i], nullptr);
    sigaction(SIGWINCH, &old_winch_action, nullptr);
}

void close_resize_pipe() {
    for (int &fd : resize_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

// The cursor and function keys in the forms terminals send when they ignore
// the keypad mode curses asked for, so that both forms work.
void define_other_key_forms() {
    struct FORM {
        const char *bytes;
        int code;
    };
    static const FORM FORMS[] = {
        {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},   {"\033[C", KEY_RIGHT},
        {"\033[D", KEY_LEFT},   {"\033[H", KEY_HOME},   {"\033[F", KEY_END},
        {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},   {"\033OC", KEY_RIGHT},
        {"\033OD", KEY_LEFT},   {"\033OH", KEY_HOME},   {"\033OF", KEY_END},
        {"\033[1~", KEY_HOME},  {"\033[4~", KEY_END},   {"\033OP", KEY_F(1)},
        {"\033OQ", KEY_F(2)},   {"\033OR", KEY_F(3)},   {"\033OS", KEY_F(4)},
        {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)},
        {"\033[14~", KEY_F(4)}, {"\033[Z", KEY_BTAB},
    };
    for (const FORM &f : FORMS)
        if (key_defined(f.bytes) == 0) define_key(f.bytes, f.code);
}

bool colours_wanted() {
    const char *no_color = std::getenv("NO_COLOR");
    return !(no_color && *no_color) && has_colors();
}

} // namespace

bool terminal_start() {
    if (active) return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("norvak: needs a terminal (standard input and output must be a terminal)\n",
                   stderr);
        return false;
    }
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
    keypad(stdscr, TRUE);
    define_other_key_forms();
    nodelay(stdscr, TRUE);
    set_escdelay(25); // a lone Esc is taken as Esc after 25 ms
    typeahead(-1);    // never leave a picture half drawn because a key is waiting
    colours = 0;
    if (colours_wanted() && start_color() == OK && COLORS >= 8) colours = COLORS;
    std::memset(pair_of, 0, sizeof pair_of);
    next_pair = 1;
    cursor_shown = -1;
    choose_glyphs();
    prepare_restore_bytes();
    active = 1;
    draw_all = true;
    showing_notice = false;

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
    set_bell_output(nullptr);
    endwin();
    delscreen(curses_screen);
    curses_screen = nullptr;
    release_signals();
    close_resize_pipe();
}
