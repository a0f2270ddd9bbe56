// The read and program commands of the form on the headless PC, with the
// built-in programmer on every COM port and the manual clock.
#include "image/vem.h"
#include "link/uart.h"
#include "link/vem_io.h"
#include "pager/edit.h"
#include "records/printer_info.h"
#include "register/register.h"
#include "term/conio.h"
#include "tests/link/link_fixture.h"
#include "tests/support/screen_cover.h"
#include "tests/support/temp_folder.h"

#include <cstring>
#include <memory>

namespace {

const usec TICK = 54925;
const usec BUDGET = 285 * TICK;
const int ROW = 6, COLUMN = 18, WIDTH = 35; // the message line
const unsigned char DONE = 0xDB, TO_GO = 0xB0;

// Every state of the screen that the program's waiting points saw.
std::vector<SCREEN_STATE> film;
void film_frame() {
    if (film.empty() || film.back().generation != screen_state().generation)
        film.push_back(screen_state());
}

// The window, one line high or two: its bottom frame on row 7 or row 8.
bool window_open(const SCREEN_STATE &s) {
    return s.cells[4][14].ch == 0xC9 && (s.cells[6][54].ch == 0xBC || s.cells[7][54].ch == 0xBC);
}
std::string text_at(const SCREEN_STATE &s, int row, int col, int length) {
    std::string out;
    for (int c = col; c < col + length; ++c)
        out += char(s.cells[row - 1][c - 1].ch);
    return out;
}
// The message as it stands, without the bar after it.
std::string message_of(const SCREEN_STATE &s) {
    if (!window_open(s)) return "";
    std::string text = text_at(s, ROW, COLUMN, WIDTH);
    size_t end = text.find_first_of(std::string{char(DONE), char(TO_GO)});
    text = text.substr(0, end);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// In a run folder of its own, where the log and the register are made.
class Commands : public LinkTest, protected WORK_FOLDER {
  protected:
    int8u factory[128];
    SCREEN_STATE under;
    int waits = 0; // times the program waited for a key
    SCREEN_STATE waiting{};

    void SetUp() override {
        LinkTest::SetUp();
        enter();
        register_close();
        unsetenv("NORVAK_REGISTER");
        programmer_factory(factory);
        std::memset(data, 0, sizeof data);
        std::strcpy(printer_info.io_port, "COM1");
        MY_PAGER = 1;
        // Something to cover: the form as far as these tests care.
        under = cover_screen();
        film.clear();
        add_serve_hook(film_frame);
        headless_on_idle_key([this] {
            ++waits;
            waiting = screen_state();
            headless_keys("k");
        });
    }
    void TearDown() override {
        register_close();
        leave();
        LinkTest::TearDown();
    }

    // The messages shown, in order, each once.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const SCREEN_STATE &s : film) {
            std::string m = message_of(s);
            if (!m.empty() && (out.empty() || out.back() != m)) out.push_back(m);
        }
        return out;
    }
    // Rows 1 to 24, the program's.
    bool screen_back_as_before() const {
        return std::memcmp(screen_state().cells, under.cells, sizeof(CELL) * 24 * 80) == 0;
    }
    bool one_refusal_tone() const {
        const auto &t = headless_tones();
        return t.size() == 1 && t[0].frequency == 1000 && t[0].milliseconds == 29;
    }
};

// What a failed programming that had begun adds on the window's second line.
const std::string PARTLY = "Pager Partly Set ? Program Again !";

// The window with one message as the user sees it: the frame and
// interior in light red, the message in yellow from column 18 and nothing
// after it, the key help centred below. With a second line, the window is a
// row taller and that line stands under the message in the same colours.
void expect_window(const SCREEN_STATE &s, const std::string &message,
                   const std::string &second = "") {
    const int bottom = second.empty() ? 7 : 8;
    EXPECT_EQ(text_at(s, 5, 15, 1), "\xC9");
    EXPECT_EQ(text_at(s, 5, 16, 39), std::string(39, '\xCD'));
    EXPECT_EQ(text_at(s, 5, 55, 1), "\xBB");
    for (int row = 6; row < bottom; ++row) {
        EXPECT_EQ(text_at(s, row, 15, 1), "\xBA");
        EXPECT_EQ(text_at(s, row, 55, 1), "\xBA");
    }
    EXPECT_EQ(text_at(s, bottom, 15, 41), "\xC8" + std::string(39, '\xCD') + "\xBC");
    const std::string lines[2] = {message, second};
    for (int col = 15; col <= 55; ++col) {
        for (int row = 5; row <= bottom; ++row) {
            int line = row - ROW;
            bool in_text =
                (line == 0 || line == 1) && col >= COLUMN && col < COLUMN + int(lines[line].size());
            EXPECT_EQ(s.cells[row - 1][col - 1].attr, in_text ? 0x0E : 0x0C) << row << "," << col;
        }
    }
    for (int line = 0; line < (second.empty() ? 1 : 2); ++line) {
        const std::string &text = lines[line];
        EXPECT_EQ(text_at(s, ROW + line, 16, 2), "  ");
        EXPECT_EQ(text_at(s, ROW + line, COLUMN, int(text.size())), text);
        EXPECT_EQ(text_at(s, ROW + line, COLUMN + int(text.size()), 37 - int(text.size())),
                  std::string(37 - text.size(), ' '));
    }
    std::string help = "Any Key To Exit";
    EXPECT_EQ(text_at(s, 24, 1, 80), std::string(32, ' ') + help + std::string(33, ' '));
    EXPECT_EQ(s.cells[23][32].attr, 0x0F);
}

TEST_F(Commands, SuccessfulExchangeClosesWithoutAMessage) {
    EXPECT_EQ(read_vem_pager(), VEM_SUCCESS);
    EXPECT_EQ(0, std::memcmp(data, factory, 128));
    EXPECT_EQ(messages(), std::vector<std::string>{"Reading Pager ..."});
    EXPECT_EQ(pager().heard.size(), 19u);

    film.clear();
    write_vem_pager();
    EXPECT_EQ(messages(), std::vector<std::string>{"Programming Pager ..."});
    EXPECT_EQ(pager().heard.size(), 19u + 149u);
    EXPECT_TRUE(pager().written);

    EXPECT_EQ(waits, 0);
    EXPECT_TRUE(headless_tones().empty());
    EXPECT_TRUE(screen_back_as_before());
    EXPECT_FALSE(kbhit());
}

TEST_F(Commands, RunningMessageStandsWhileTheExchangeRuns) {
    for (bool write : {false, true}) {
        std::string message = write ? "Programming Pager ..." : "Reading Pager ...";
        SCREEN_STATE seen{};
        pager().on_heard = [&](int8u) {
            if (pager().heard.size() == 10) seen = screen_state();
        };
        write ? (void)write_vem_pager() : (void)read_vem_pager();
        EXPECT_EQ(message_of(seen), message);
        EXPECT_EQ(seen.cells[ROW - 1][COLUMN - 1].attr, 0x0E);
        EXPECT_EQ(text_at(seen, 24, 33, 15), "Any Key To Exit");
        pager().heard.clear();
    }
}

struct FAILURE_CASE {
    const char *name;
    bool write;
    enum { SILENT, KEY_IN_READ_DATA, KEY_IN_WRITE_BLOCK, KEY_AT_START, FOREIGN } how;
    const char *message;
    int16 result; // of a read
    bool partly;  // the pager may hold part of what was programmed: a second line says so
};

void PrintTo(const FAILURE_CASE &c, std::ostream *os) {
    *os << c.name;
}

class Failure : public Commands, public ::testing::WithParamInterface<FAILURE_CASE> {};

TEST_P(Failure, ShowsItsTextWithTheToneUntilAKey) {
    const FAILURE_CASE &c = GetParam();
    switch (c.how) {
    case FAILURE_CASE::SILENT: pager().faults.silent = true; break;
    case FAILURE_CASE::KEY_IN_READ_DATA: key_after_sent(2 + 50); break;
    case FAILURE_CASE::KEY_IN_WRITE_BLOCK: key_after_heard(40); break;
    case FAILURE_CASE::KEY_AT_START: headless_keys("q"); break;
    case FAILURE_CASE::FOREIGN:
        MY_PAGER = 0;
        std::strcpy(printer_info.io_port, "COM7"); // whatever the port
        break;
    }
    usec start = clock_now();
    if (c.write)
        write_vem_pager();
    else
        EXPECT_EQ(read_vem_pager(), c.result);

    // A key that ended the exchange is taken with it: the message waits for
    // the next.
    expect_window(waiting, c.message, c.partly ? PARTLY : "");
    EXPECT_EQ(messages().back(), c.message);
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(one_refusal_tone());
    EXPECT_FALSE(kbhit()); // the key that closed it is taken
    EXPECT_TRUE(screen_back_as_before());

    if (c.how == FAILURE_CASE::SILENT) {
        EXPECT_GE(clock_now() - start, BUDGET - TICK);
    }
    if (c.how == FAILURE_CASE::KEY_AT_START || c.how == FAILURE_CASE::FOREIGN) {
        EXPECT_TRUE(pager().heard.empty());
    }
    if (c.how == FAILURE_CASE::FOREIGN) {
        EXPECT_EQ(pager().breaks, 0); // not even the port was opened
        EXPECT_EQ(messages().size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, Failure,
    ::testing::Values(FAILURE_CASE{"no_programmer_read", false, FAILURE_CASE::SILENT,
                                   "Port Not Responding", 1, false},
                      // Nothing answered: nothing reached the pager.
                      FAILURE_CASE{"no_programmer_write", true, FAILURE_CASE::SILENT,
                                   "Port Not Responding", 1, false},
                      FAILURE_CASE{"key_in_read_data", false, FAILURE_CASE::KEY_IN_READ_DATA,
                                   "Read Error", 2, false},
                      FAILURE_CASE{"key_in_write_block", true, FAILURE_CASE::KEY_IN_WRITE_BLOCK,
                                   "Write Error", 3, true},
                      FAILURE_CASE{"key_waiting_at_read", false, FAILURE_CASE::KEY_AT_START,
                                   "User Aborted", 5, false},
                      // Nothing was sent.
                      FAILURE_CASE{"key_waiting_at_write", true, FAILURE_CASE::KEY_AT_START,
                                   "User Aborted", 5, false},
                      FAILURE_CASE{"foreign_configuration", true, FAILURE_CASE::FOREIGN,
                                   "Security Code Mismatch !", 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Commands, SetupPortChoosesTheProgrammer) {
    struct {
        const char *io_port;
        int com; // the programmer that answers, 0 for COM1
        size_t tones;
    } cases[] = {{"COM3", 2, 0}, {"COM2", 1, 0}, {"COM4", 3, 0}, {"LPT1", 0, 1},
                 {"com2", 0, 1}, {"", 0, 1},     {"COM1", 0, 0}};
    // Looked up anew for each command.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.io_port);
        std::strcpy(printer_info.io_port, c.io_port);
        headless_clear_tones();
        for (int com = 0; com < 4; ++com)
            pager(com).heard.clear();
        EXPECT_EQ(read_vem_pager(), VEM_SUCCESS);
        for (int com = 0; com < 4; ++com)
            EXPECT_EQ(pager(com).heard.size(), com == c.com ? 19u : 0u) << com;
        EXPECT_EQ(headless_tones().size(), c.tones);
        EXPECT_EQ(waits, 0);
    }
}

struct FAULT_CASE {
    const char *name;
    bool write;
    SIM_FAULTS faults;
    long vanish_after; // heard bytes after which the programmer falls silent; -1 never
    bool fails;
};

void PrintTo(const FAULT_CASE &c, std::ostream *os) {
    *os << c.name;
}

class FaultyProgrammer : public Commands, public ::testing::WithParamInterface<FAULT_CASE> {};

TEST_P(FaultyProgrammer, AlwaysEndsWithItsMessage) {
    const FAULT_CASE &c = GetParam();
    pager().faults = c.faults;
    if (c.vanish_after >= 0)
        pager().on_heard = [this, &c](int8u) {
            if (long(pager().heard.size()) == c.vanish_after) pager().faults.silent = true;
        };
    if (c.write)
        write_vem_pager();
    else
        EXPECT_EQ(read_vem_pager(), c.fails ? 1 : 0);
    std::string running = c.write ? "Programming Pager ..." : "Reading Pager ...";
    if (c.fails) {
        EXPECT_EQ(messages(), (std::vector<std::string>{running, "Port Not Responding"}));
        EXPECT_EQ(waits, 1);
        EXPECT_TRUE(one_refusal_tone());
        // Every programming here failed after the programmer had answered.
        expect_window(waiting, "Port Not Responding", c.write ? PARTLY : "");
    } else {
        EXPECT_EQ(messages(), std::vector<std::string>{running});
        EXPECT_EQ(waits, 0);
        EXPECT_TRUE(headless_tones().empty());
    }
    EXPECT_TRUE(screen_back_as_before());
}

INSTANTIATE_TEST_SUITE_P(
    Programmers, FaultyProgrammer,
    ::testing::Values(FAULT_CASE{"noise_read", false, noisy(), -1, false},
                      FAULT_CASE{"noise_write", true, noisy(), -1, false},
                      // An end mark in the noise puts the image out of step.
                      FAULT_CASE{"noise_with_end_mark", false, noisy("z\r"), -1, true},
                      FAULT_CASE{"stops_mid_block_read", false, stops_after(60), -1, true},
                      FAULT_CASE{"stops_mid_block_write", true, stops_after(60), -1, true},
                      FAULT_CASE{"vanishes_read", false, SIM_FAULTS(), 17, true},
                      FAULT_CASE{"vanishes_write", true, SIM_FAULTS(), 100, true},
                      FAULT_CASE{"lost_echo", true, lost_echo(30), -1, true},
                      FAULT_CASE{"wrong_read_checksum", false, bad_checksum(), -1, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Another program's handler on the user tick, which the exchange chains to:
// it looks at the screen on every tick.
std::vector<SCREEN_STATE> *tick_samples = nullptr;
void sample_tick() {
    if (tick_samples) tick_samples->push_back(screen_state());
}

TEST_F(Commands, ProgressBarFollowsTheBytesAndIsDrawnOnlyWhenItChanges) {
    for (bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        std::string message = write ? "Programming Pager ..." : "Reading Pager ...";
        const int first = COLUMN + int(message.size()) + 1, last = COLUMN + WIDTH - 1;
        const int width = last - first + 1;

        // The screen as each byte is heard or sent, and on every tick.
        std::vector<SCREEN_STATE> samples;
        pager().on_heard = [&](int8u) { samples.push_back(screen_state()); };
        pager().on_sent = [&](int8u) { samples.push_back(screen_state()); };
        tick_samples = &samples;
        setvect(0x1C, sample_tick);
        write ? (void)write_vem_pager() : (void)read_vem_pager();
        setvect(0x1C, vectors_before[2]);
        tick_samples = nullptr;
        pager().on_heard = nullptr;
        pager().on_sent = nullptr;

        std::vector<bool> seen(width + 1, false);
        int previous = -1;
        const SCREEN_STATE *before = nullptr;
        for (const SCREEN_STATE &s : samples) {
            if (!window_open(s)) continue;
            // The message keeps its text and place; the bar follows it in
            // the line's colours, full blocks then the rest.
            ASSERT_EQ(text_at(s, ROW, COLUMN, int(message.size()) + 1), message + " ");
            std::string bar = text_at(s, ROW, first, width);
            int done = int(bar.find_first_not_of(char(DONE)));
            if (done < 0) done = width;
            ASSERT_EQ(bar, std::string(done, char(DONE)) + std::string(width - done, char(TO_GO)));
            for (int col = first; col <= last; ++col)
                ASSERT_EQ(s.cells[ROW - 1][col - 1].attr, 0x0E);
            ASSERT_EQ(text_at(s, ROW, last + 1, 2), "  ");
            ASSERT_GE(done, previous);
            // Nothing is drawn again while the bar stays as it is.
            if (before && done == previous) {
                EXPECT_EQ(s.generation, before->generation);
            }
            seen[done] = true;
            previous = done;
            before = &s;
        }
        // From empty to full, every step of the way shown.
        for (int done = 0; done <= width; ++done)
            EXPECT_TRUE(seen[done]) << done;
        EXPECT_EQ(previous, width);
        EXPECT_TRUE(screen_back_as_before());
    }
    // An exchange run outside the commands draws nothing.
    unsigned long generation = screen_state().generation;
    EXPECT_EQ(read_vem(data, 1), VEM_SUCCESS);
    EXPECT_EQ(screen_state().generation, generation);
}

} // namespace
