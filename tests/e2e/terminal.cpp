/*
 * Forks a program onto one side of a pseudo-terminal and feeds what arrives on the other side, the
 * master, into libvterm, whose screen the read-back methods query. Output moves only while a
 * caller waits: take() is the one reader of the master, and the waiting methods call it under a
 * deadline. Keys go the other way, through libvterm's keyboard and its output callback to send().
 * start() must come first and may be called again, as it ends the earlier run and resets its
 * state, though errors_ is kept. run_without_terminal() shares the environment and exec helpers
 * but collects output through pipes.
 */
#include "tests/e2e/terminal.h"

#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <unordered_map>
#include <utmp.h>

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll() takes a negative time-out as "wait for ever". The last fraction of a
// millisecond also reads as 0, which callers treat as time-out.
int ms_left(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// The program's palette index of CGA colour c is {0,4,2,6,1,5,3,7}[c&7] +
// (c&8); the table is its own inverse, so it maps indices back as well.
constexpr int cga_palette[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Code page 437 byte of each character, as the C library's IBM437 table has
// it, so that the read-back does not lean on the program's own table.
const std::unordered_map<char32_t, unsigned char> &cp437_bytes() {
    static const std::unordered_map<char32_t, unsigned char> table = [] {
        std::unordered_map<char32_t, unsigned char> t;
        // Naming the byte order keeps iconv from putting a byte order mark first, which would use
        // up the four bytes of room in out.
        iconv_t cd = iconv_open("UTF-32LE", "IBM437");
        // Inverts the code page by converting each byte on its own. Byte 0xDA comes out as 0C 25
        // 00 00, so ch is 0x250C and the table maps that character back to 0xDA.
        for (int b = 0; b < 256; ++b) {
            char in = char(b);
            unsigned char out[4] = {};
            char *inp = &in, *outp = reinterpret_cast<char *>(out);
            size_t inleft = 1, outleft = 4;
            char32_t ch = char32_t(b); // ASCII when the table is missing
            if (cd != iconv_t(-1) && iconv(cd, &inp, &inleft, &outp, &outleft) != size_t(-1))
                ch = char32_t(out[0] | out[1] << 8 | out[2] << 16 | unsigned(out[3]) << 24);
            // Without a converter the upper half is left out, so those characters read as '?' in
            // text() instead of as wrong bytes.
            if (b < 128 || cd != iconv_t(-1)) t.emplace(ch, (unsigned char)b);
        }
        if (cd != iconv_t(-1)) iconv_close(cd);
        return t;
    }();
    return table;
}

// Appends one character in one to four bytes. U+2500 takes the three-byte branch: 0xE0|2,
// 0x80|0x14, 0x80|0 give E2 94 80.
void put_utf8(std::string &s, char32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | c >> 6);
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | c >> 12);
        s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | c >> 18);
        s += char(0x80 | (c >> 12 & 0x3F));
        s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

// Next character of UTF-8 text; a stray byte stands for itself.
char32_t next_utf8(std::string_view s, size_t &i) {
    // The caller must make sure that i is inside s. At least this one byte is consumed, so loops
    // over a string always advance.
    unsigned char b = (unsigned char)s[i++];
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // The longer the sequence, the fewer value bits the lead byte holds: the mask is 0x1F, 0x0F or
    // 0x07 for one, two or three following bytes.
    char32_t c = more ? b & (0x3F >> more) : b;
    // A sequence cut short ends here with the bits gathered so far; the byte that broke it is left
    // for the next call.
    for (; more && i < s.size() && ((unsigned char)s[i] & 0xC0) == 0x80; --more)
        c = c << 6 | ((unsigned char)s[i++] & 0x3F);
    return c;
}

// Builds the environment from nothing instead of copying the test's own, so that results do not
// depend on who runs the tests.
std::vector<std::string> program_env(const std::string &dir, const std::vector<std::string> &env) {
    std::vector<std::string> out = {"PATH=/usr/local/bin:/usr/bin:/bin", "TERM=xterm-256color",
                                    "LC_ALL=C.UTF-8"};
    if (!dir.empty()) out.push_back("HOME=" + dir);
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char *v = getenv(name)) out.push_back(std::string(name) + "=" + v);
    // Each entry first removes the variable of the same name, so the last one wins and no name
    // occurs twice. "TERM=vt100" replaces the default, "TERM=" leaves it set but empty, and "TERM"
    // just removes it.
    for (const std::string &e : env) {
        std::string name = e.substr(0, e.find('='));
        std::erase_if(out, [&](const std::string &o) { return o.substr(0, o.find('=')) == name; });
        if (e.find('=') != std::string::npos) out.push_back(e);
    }
    return out;
}

// In a forked child: enter dir and replace the process with argv.
[[noreturn]] void exec_program(const std::vector<std::string> &argv, const std::string &dir,
                               const std::vector<std::string> &env) {
    // _exit() skips the exit handlers and stdio buffers copied from the test process. The codes
    // tell the failed step: 126 the folder, 127 the exec, and 125 login_tty() in start().
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    // These arrays borrow the strings' memory, which stays alive until execve() replaces the
    // process. Both must end in a null pointer.
    std::vector<char *> args, envp;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    // An ignored signal stays ignored across exec, so a test process that ignores SIGPIPE would
    // otherwise pass that on.
    signal(SIGPIPE, SIG_DFL);
    // execve() does not search PATH, and a relative argv[0] is resolved after the chdir() above.
    execve(args[0], args.data(), envp.data());
    _exit(127);
}

// Turns a wait status into one number as shells do: exit code 3 gives 3, an end by SIGTERM (15)
// gives 143.
int status_of(int wstatus) {
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
}

// Pairs a name key() accepts with libvterm's key. Function keys, Space and single characters are
// not in the table; key() works them out itself.
struct KEY_NAME {
    const char *name;
    VTermKey key;
};
const KEY_NAME key_names[] = {
    {"Enter", VTERM_KEY_ENTER}, {"Tab", VTERM_KEY_TAB},       {"Backspace", VTERM_KEY_BACKSPACE},
    {"Esc", VTERM_KEY_ESCAPE},  {"Up", VTERM_KEY_UP},         {"Down", VTERM_KEY_DOWN},
    {"Left", VTERM_KEY_LEFT},   {"Right", VTERM_KEY_RIGHT},   {"Insert", VTERM_KEY_INS},
    {"Delete", VTERM_KEY_DEL},  {"Home", VTERM_KEY_HOME},     {"End", VTERM_KEY_END},
    {"PgUp", VTERM_KEY_PAGEUP}, {"PgDn", VTERM_KEY_PAGEDOWN}, {"KpEnter", VTERM_KEY_KP_ENTER},
};

// Line settings a program must give back as it found them.
constexpr unsigned kept_iflag = ICRNL | IXON;
constexpr unsigned kept_oflag = OPOST | ONLCR;
constexpr unsigned kept_lflag = ICANON | ECHO | ISIG | IEXTEN;

} // namespace

// Callbacks for libvterm's C interface. The user pointer is the Terminal that start() registered,
// so that object must stay at its address while vt_ lives.
struct TerminalCallbacks {
    // Receives key presses and also libvterm's own replies to queries in the program's output, so
    // take() can lead to a send() from inside vterm_input_write().
    static void output(const char *s, size_t len, void *user) {
        auto *t = static_cast<Terminal *>(user);
        if (t->capturing_)
            t->captured_.append(s, len);
        else
            t->send(s, len);
    }
    // Follows the two properties that restored() needs; returning 1 tells libvterm that the change
    // is accepted.
    static int settermprop(VTermProp prop, VTermValue *val, void *user) {
        auto *t = static_cast<Terminal *>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) t->cursor_visible_ = val->boolean;
        if (prop == VTERM_PROP_ALTSCREEN) t->alt_screen_ = val->boolean;
        return 1;
    }
    static int bell(void *user) {
        ++static_cast<Terminal *>(user)->bells_;
        return 1;
    }
};

namespace {
// The slots go by position. Null ones are events not followed, since the screen is read on demand
// and not tracked through damage reports.
const VTermScreenCallbacks screen_callbacks = {
    nullptr, nullptr, nullptr, TerminalCallbacks::settermprop, TerminalCallbacks::bell,
    nullptr, nullptr, nullptr,
};
} // namespace

Terminal::Terminal() = default;

// stop() must run first: while waiting for the end it still reads the master and writes into vt_.
Terminal::~Terminal() {
    stop();
    close_all();
    if (vt_) vterm_free(vt_);
}

// Setting the descriptors back to -1 makes a second call harmless and lets the other methods see
// that there is no terminal.
void Terminal::close_all() {
    if (master_ >= 0) close(master_);
    if (pidfd_ >= 0) close(pidfd_);
    master_ = pidfd_ = -1;
}

bool Terminal::start(const std::vector<std::string> &argv, const std::string &dir,
                     const std::vector<std::string> &env, int cols, int rows) {
    // The old program is ended while its descriptors and vt_ still exist, and just then are those
    // released. screen_ belongs to vt_ and goes with it.
    stop();
    close_all();
    if (vt_) vterm_free(vt_);
    cols_ = cols;
    rows_ = rows;
    pid_ = -1;
    exited_ = hung_up_ = false;
    status_ = -1;
    cpu_seconds_ = 0;
    max_rss_kb_ = 0;
    cursor_visible_ = true;
    alt_screen_ = false;
    bells_ = 0;
    output_.clear();

    // libvterm takes rows before columns, the reverse of start().
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, TerminalCallbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    // Without this libvterm's screen layer has no second buffer and refuses the switch to the
    // alternate screen.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
    // The reset comes after the callbacks are set and brings the screen into a defined state
    // before the first output.
    vterm_screen_reset(screen_, 1);

    int slave = -1;
    winsize ws = {};
    ws.ws_row = (unsigned short)rows;
    ws.ws_col = (unsigned short)cols;
    if (argv.empty() || openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) {
        errors_ += "cannot open a pseudo-terminal\n";
        return false;
    }
    // Read before the fork, when the program cannot have changed anything yet; restored() compares
    // against these values.
    termios tio = {};
    tcgetattr(slave, &tio);
    start_iflag_ = tio.c_iflag & kept_iflag;
    start_oflag_ = tio.c_oflag & kept_oflag;
    start_lflag_ = tio.c_lflag & kept_lflag;
    std::vector<std::string> envp = program_env(dir, env);

    pid_ = fork();
    if (pid_ == 0) {
        close(master_);
        // Starts a new session with the slave as controlling terminal and as standard input,
        // output and error.
        if (login_tty(slave) != 0) _exit(125);
        exec_program(argv, dir, envp);
    }
    // The parent must not keep the slave open: reading the master reports a hang-up only when its
    // last holder is gone, and hung_up_ depends on that.
    close(slave);
    if (pid_ < 0) {
        errors_ += "cannot fork\n";
        close_all();
        return false;
    }
    // Keeps programs started later from inheriting this master and holding the terminal open.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    // Non-blocking mode lets take() read until nothing is left and lets send() wait with a limit
    // when the terminal's input is full.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // The descriptor becomes readable when the process ends, so wait_exit() can poll for the end
    // and for output together. Where the call fails, pidfd_ stays negative and wait_exit() falls
    // back to short intervals.
    pidfd_ = int(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ >= 0) fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
    return true;
}

// Continues after partial writes. When the terminal has no room for a whole second, or the write
// fails, the rest of the bytes is dropped without an error.
void Terminal::send(const char *bytes, size_t length) {
    while (length > 0 && master_ >= 0) {
        ssize_t n = write(master_, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= size_t(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p = {master_, POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0) return;
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

// Waits up to ms for the first bytes, then reads on without waiting until the terminal is empty.
// It may return early with nothing, so callers check their own deadline.
void Terminal::take(int ms) {
    if (master_ < 0 || hung_up_) return;
    pollfd p = {master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[16384];
    for (;;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            output_.append(buf, size_t(n));
            vterm_input_write(vt_, buf, size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // EIO: every holder of the terminal's other side has gone.
            if (n == 0 || errno != EAGAIN) hung_up_ = true;
            break;
        }
    }
}

// Compares the size of output_ to see whether something came. The body runs before the time is
// checked, so pump(0) still takes what is already waiting.
bool Terminal::pump(int ms) {
    size_t before = output_.size();
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    do
        take(ms_left(deadline));
    while (output_.size() == before && !hung_up_ && ms_left(deadline) > 0);
    return output_.size() != before;
}

bool Terminal::wait_until(const std::function<bool()> &done, int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Tested before the hang-up and the time, so the output taken last still counts, even when
        // it came with the program's end.
        if (done()) return true;
        if (hung_up_ || master_ < 0) return false;
        int left = ms_left(deadline);
        if (left == 0) return false;
        take(left);
    }
}

// A code page 437 string has one byte for each cell, so the size of want is also the number of
// columns to compare.
bool Terminal::wait_text(int row, int col, std::string_view want, int ms) {
    return wait_until([&] { return text(row, col, int(want.size())) == want; }, ms);
}

bool Terminal::wait_attr(int row, int col, int want, int ms) {
    return wait_until([&] { return attr(row, col) == want; }, ms);
}

void Terminal::key(std::string_view name) {
    if (!vt_) return;
    int mod = VTERM_MOD_NONE;
    // Strips prefixes in any order until none fits: "Ctrl-Shift-Up" leaves "Up" with both bits
    // set. A prefix must have something after it, so "Ctrl--" is Ctrl with the minus key.
    for (bool more = true; more && name.size() > 1;) {
        more = false;
        for (auto [prefix, bit] :
             {std::pair{"Shift-", VTERM_MOD_SHIFT}, std::pair{"Ctrl-", VTERM_MOD_CTRL},
              std::pair{"Alt-", VTERM_MOD_ALT}})
            if (name.size() > std::strlen(prefix) && name.starts_with(prefix)) {
                mod |= bit;
                name.remove_prefix(std::strlen(prefix));
                more = true;
            }
    }
    auto m = VTermModifier(mod);
    for (const KEY_NAME &k : key_names)
        if (name == k.name) return vterm_keyboard_key(vt_, k.key, m);
    // A lone "F" is too short for this and stays a character. "F13" fails the range check and ends
    // as an unknown key.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = std::atoi(std::string(name.substr(1)).c_str());
        if (n >= 1 && n <= 12) return vterm_keyboard_key(vt_, VTermKey(VTERM_KEY_FUNCTION(n)), m);
    }
    if (name == "Space") return vterm_keyboard_unichar(vt_, ' ', m);
    // A single character must use up the whole name: "ab" stops at i = 1 of 2 and is recorded as
    // unknown.
    size_t i = 0;
    char32_t c = name.empty() ? 0 : next_utf8(name, i);
    if (c != 0 && i == name.size()) return vterm_keyboard_unichar(vt_, uint32_t(c), m);
    errors_ += "unknown key \"" + std::string(name) + "\"\n";
}

void Terminal::keys(std::string_view s) {
    for (size_t i = 0; i < s.size() && vt_;)
        vterm_keyboard_unichar(vt_, uint32_t(next_utf8(s, i)), VTERM_MOD_NONE);
}

TERM_CELL Terminal::cell(int row, int col) const {
    // Also the answer for a position outside the screen or before start(): an unwritten cell in
    // default colours.
    TERM_CELL c = {0, -1, -1, false, false, false, false, false};
    VTermScreenCell sc;
    if (!screen_ || row < 1 || col < 1 || row > rows_ || col > cols_ ||
        !vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &sc))
        return c;
    c.ch = sc.chars[0];
    // libvterm marks a default colour with a flag beside its RGB or indexed type, so the default
    // has to be ruled out before the type counts.
    c.fg_rgb = !VTERM_COLOR_IS_DEFAULT_FG(&sc.fg) && VTERM_COLOR_IS_RGB(&sc.fg);
    c.bg_rgb = !VTERM_COLOR_IS_DEFAULT_BG(&sc.bg) && VTERM_COLOR_IS_RGB(&sc.bg);
    if (!VTERM_COLOR_IS_DEFAULT_FG(&sc.fg) && VTERM_COLOR_IS_INDEXED(&sc.fg))
        c.fg = sc.fg.indexed.idx;
    if (!VTERM_COLOR_IS_DEFAULT_BG(&sc.bg) && VTERM_COLOR_IS_INDEXED(&sc.bg))
        c.bg = sc.bg.indexed.idx;
    c.bold = sc.attrs.bold;
    c.blink = sc.attrs.blink;
    c.reverse = sc.attrs.reverse;
    return c;
}

// Example: palette index 1 on index 4 maps to 4 on 1, which gives 0x14. Default colours with
// reverse start as 7 on 0 and are exchanged to 0x70.
int Terminal::attr(int row, int col) const {
    TERM_CELL c = cell(row, col);
    if (c.fg_rgb || c.bg_rgb || c.fg > 15 || c.bg > 15) return -1;
    int fg = c.fg < 0 ? 7 : cga_palette[c.fg & 7] | (c.fg & 8);
    int bg = c.bg < 0 ? 0 : cga_palette[c.bg & 7] | (c.bg & 8);
    // Bold brightens the foreground before the exchange. A bold, reversed cell in default colours
    // thus gets background 15, for which -1 is returned.
    if (c.bold) fg |= 8;
    if (c.reverse) std::swap(fg, bg);
    // The background has three bits in the attribute, as bit 7 is taken by blink.
    if (bg > 7) return -1;
    return (c.blink ? 0x80 : 0) | bg << 4 | fg;
}

// length counts cells, not bytes. Unwritten cells become spaces so that later characters keep
// their columns.
std::string Terminal::utf8(int row, int col, int length) const {
    std::string s;
    for (int i = 0; i < length; ++i) {
        char32_t ch = cell(row, col + i).ch;
        put_utf8(s, ch ? ch : U' ');
    }
    return s;
}

std::string Terminal::text(int row, int col, int length) const {
    const auto &bytes = cp437_bytes();
    std::string s;
    for (int i = 0; i < length; ++i) {
        char32_t ch = cell(row, col + i).ch;
        if (ch == 0) ch = U' ';
        auto it = bytes.find(ch);
        s += it == bytes.end() ? '?' : char(it->second);
    }
    return s;
}

std::string Terminal::row_text(int row) const {
    return text(row, 1, cols_);
}

// libvterm counts from 0. Before start() the result is 1, the home position.
int Terminal::cursor_row() const {
    VTermPos pos = {0, 0};
    if (vt_) vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int Terminal::cursor_col() const {
    VTermPos pos = {0, 0};
    if (vt_) vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

// Finds the mode by pressing Up and looking at the bytes: ESC O A in application mode, ESC [ A
// otherwise. capturing_ diverts them from send(), so the program never receives this key.
bool Terminal::application_keys() {
    if (!vt_) return false;
    capturing_ = true;
    captured_.clear();
    vterm_keyboard_key(vt_, VTERM_KEY_UP, VTERM_MOD_NONE);
    capturing_ = false;
    return captured_ == "\x1bOA";
}

std::string Terminal::dump() const {
    std::string s;
    for (int r = 1; r <= rows_; ++r) {
        char label[16];
        std::snprintf(label, sizeof label, "%2d|", r);
        s += label + utf8(r, 1, cols_) + "|\n";
    }
    // Attributes as runs of columns, row by row.
    for (int r = 1; r <= rows_; ++r) {
        char run[32];
        std::snprintf(run, sizeof run, "%2d|", r);
        s += run;
        // A run ends at the last column or where the next attribute differs; a uniform grey row
        // prints as " 1-80:07". The -1 of attr() prints as FF, the same as blinking bright white
        // on light grey.
        for (int c = 1, from = 1; c <= cols_; ++c)
            if (c == cols_ || attr(r, c + 1) != attr(r, c)) {
                std::snprintf(run, sizeof run, " %d-%d:%02X", from, c,
                              unsigned(attr(r, c)) & 0xFFu);
                s += run;
                from = c + 1;
            }
        s += "\n";
    }
    s += "cursor " + std::to_string(cursor_row()) + "," + std::to_string(cursor_col()) +
         (cursor_visible_ ? " visible" : " hidden") + "\n";
    return s;
}

void Terminal::write_from_outside(std::string_view bytes) {
    if (master_ < 0) return;
    // Bytes written to the slave side arrive at the master like the program's own, so they also
    // land in output_. O_NOCTTY keeps the test process from gaining this terminal as its
    // controlling one.
    int fd = open(ptsname(master_), O_WRONLY | O_NOCTTY);
    if (fd < 0) {
        errors_ += "cannot open the terminal from outside\n";
        return;
    }
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (!(n < 0 && errno == EINTR))
            break;
    }
    close(fd);
}

// The size is held in three places that must agree: the bounds used by cell(), libvterm's screen
// and the kernel's window size, whose change raises the signal.
void Terminal::resize(int cols, int rows) {
    if (!vt_) return;
    cols_ = cols;
    rows_ = rows;
    vterm_set_size(vt_, rows, cols);
    winsize ws = {};
    ws.ws_row = (unsigned short)rows;
    ws.ws_col = (unsigned short)cols;
    if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
}

// Collects the ended process, with options 0 blocking and WNOHANG just looking. It must not run
// again once exited_ is set, because the process number may then belong to another process.
bool Terminal::reap(int options) {
    int wstatus = 0;
    rusage ru = {};
    pid_t r;
    do
        r = wait4(pid_, &wstatus, options, &ru);
    while (r < 0 && errno == EINTR);
    if (r != pid_) return false;
    exited_ = true;
    status_ = status_of(wstatus);
    cpu_seconds_ = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                   double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    max_rss_kb_ = ru.ru_maxrss;
    return true;
}

// After the end has been seen, later calls skip the loop and return the stored status. A time-out
// leaves the program running.
int Terminal::wait_exit(int ms) {
    if (pid_ <= 0) return -1;
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!exited_) {
        int left = ms_left(deadline);
        if (left == 0) return -1;
        // poll() skips negative descriptors. A terminal that has hung up would report that at once
        // every time and turn this loop into a busy one.
        pollfd p[2] = {{hung_up_ ? -1 : master_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
        // Without a process descriptor the end is looked for every 20 ms.
        poll(p, 2, pidfd_ >= 0 ? left : std::min(left, 20));
        // Output is taken during the wait too, or a program writing more than the terminal buffers
        // would block and never end.
        if (p[0].revents) take(0);
        // A readable process descriptor means the process has ended, so the blocking reap()
        // returns at once.
        if (pidfd_ >= 0 ? (p[1].revents & POLLIN) != 0 : true) reap(pidfd_ >= 0 ? 0 : WNOHANG);
    }
    // What the program wrote last is still in the terminal's buffer.
    while (pump(0)) {
    }
    return status_;
}

void Terminal::stop() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    // exited_ is checked as well because a negative result alone need not mean a time-out:
    // status_of() can also give -1.
    if (wait_exit(2000) < 0 && !exited_) {
        kill(pid_, SIGKILL);
        reap(0);
    }
}

// The settings are read through the master, which stays open after the program ends. Call it after
// wait_exit(), so that the program's last escape sequences have reached libvterm. Line flags
// outside the kept sets are not compared.
bool Terminal::restored() {
    termios tio = {};
    if (master_ < 0 || tcgetattr(master_, &tio) != 0) return false;
    return !alt_screen_ && cursor_visible_ && !application_keys() &&
           (tio.c_iflag & kept_iflag) == start_iflag_ &&
           (tio.c_oflag & kept_oflag) == start_oflag_ && (tio.c_lflag & kept_lflag) == start_lflag_;
}

PLAIN_RUN run_without_terminal(const std::vector<std::string> &argv, const std::string &dir,
                               const std::vector<std::string> &env) {
    // The status stays -1 when the pipes or the fork fail, and also on time-out.
    PLAIN_RUN run = {-1, "", ""};
    int out[2], err[2];
    if (argv.empty() || pipe2(out, O_CLOEXEC) != 0) return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    std::vector<std::string> envp = program_env(dir, env);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDONLY);
        // The copies made by dup2() lose the close-on-exec flag and reach the program, while the
        // original pipe ends close at exec.
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        setsid(); // no controlling terminal either
        exec_program(argv, dir, envp);
    }
    // With the write ends still open here, the reads below would never see the end of the output.
    close(out[1]);
    close(err[1]);
    int pidfd = pid > 0 ? int(syscall(SYS_pidfd_open, pid, 0)) : -1;
    auto deadline = Clock::now() + std::chrono::milliseconds(Terminal::default_wait_ms);
    pollfd p[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {pidfd, POLLIN, 0}};
    std::string *into[2] = {&run.out, &run.err};
    bool ended = pid < 0;
    // Goes on until both pipes are at their end and the process is reaped, as output may remain
    // after the exit and the exit may follow the last output.
    while ((p[0].fd >= 0 || p[1].fd >= 0 || !ended) && ms_left(deadline) > 0) {
        // Without a process descriptor the end is looked for every 20 ms.
        poll(p, 3, pidfd >= 0 ? ms_left(deadline) : 20);
        for (int i = 0; i < 2; ++i) {
            if (!p[i].revents) continue;
            char buf[4096];
            // Read just after poll() reported something, so it does not block. A closed pipe reads
            // as 0 and is taken out of the poll set below.
            ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, size_t(n));
            } else if (!(n < 0 && errno == EINTR)) {
                close(p[i].fd);
                p[i].fd = -1;
            }
        }
        int wstatus = 0;
        if (!ended && waitpid(pid, &wstatus, WNOHANG) == pid) {
            ended = true;
            run.status = status_of(wstatus);
            // The descriptor of an ended process stays readable, so leaving it in the set would
            // make each later poll() return at once.
            p[2].fd = -1;
        }
    }
    for (int i = 0; i < 2; ++i)
        if (p[i].fd >= 0) close(p[i].fd);
    if (pidfd >= 0) close(pidfd);
    // On time-out the program is killed and reaped, so no process is left behind; the output
    // gathered so far is still returned.
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return run;
}

std::string program_on_path(const char *name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // For "/usr/bin:/bin" the folders start at 0 and 9; at then becomes 14, past the size of 13,
    // and the loop ends.
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}
