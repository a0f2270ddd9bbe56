#include "image/vem.h"
#include "link/uart.h"
#include "link/vem_io.h"
#include "link_fixture.h"
#include "pc/pc_chips.h"
#include "term/conio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>

namespace {

const usec TICK = 54925;
const usec BUDGET = 285 * TICK;

std::vector<int8u> bytes_of(const std::string &s) {
    return std::vector<int8u>(s.begin(), s.end());
}

void append(std::vector<int8u> &v, const int8u *bytes, int n) {
    v.insert(v.end(), bytes, bytes + n);
}

int8u block_checksum(const int8u *bytes, int n) {
    int sum = 0;
    for (int i = 0; i < n; ++i)
        sum += bytes[i];
    return int8u(256 - sum % 256);
}

// Everything the PC sends in a write of `image` (as merged by the read-back)
// or in a read, in order.
std::vector<int8u> exchange_bytes(bool write, const int8u *image) {
    std::vector<int8u> out = bytes_of(GREETING);
    if (!write) {
        const int8u command[] = {'r', 0x00, 0x40};
        append(out, command, 3);
        return out;
    }
    const int8u low[] = {'e', 'w', 0x00, 0x34};
    append(out, low, 4);
    append(out, image, 104);
    out.push_back(block_checksum(image, 104));
    const int8u middle[] = {'r', 0x3A, 0x06, 'w', 0x38, 0x08};
    append(out, middle, 6);
    append(out, image + 112, 16);
    out.push_back(block_checksum(image + 112, 16));
    out.push_back('d');
    return out;
}

class Exchange : public LinkTest {
  protected:
    int8u factory[128];
    void SetUp() override {
        LinkTest::SetUp();
        programmer_factory(factory);
        std::memset(data, 0, sizeof data);
    }
    // An image the editor could have made: every byte differs from the pager's.
    void fill_image() {
        for (int i = 0; i < 128; ++i)
            data[i] = int8u(0xA0 ^ (i * 7));
    }
};

TEST_F(Exchange, ReadBringsThePagerImage) {
    usec start = clock_now();
    EXPECT_EQ(read_vem(data, 1), VEM_SUCCESS);
    EXPECT_EQ(0, std::memcmp(data, factory, 128));
    std::vector<int8u> expected = bytes_of("     VEM SERIES r");
    expected.push_back(0x00);
    expected.push_back(0x40);
    EXPECT_EQ(pager().heard, expected);
    EXPECT_EQ(pager().breaks, 1);
    // 151 bytes on the line, the break of 4 to 5 ticks and the pause of 300 ms.
    EXPECT_LT(clock_now() - start, 151 * 4584 + 5 * TICK + 300000 + 1000);
}

TEST_F(Exchange, WriteSendsExactlyTheImageAndMergesThePagersOwnBits) {
    fill_image();
    int8u before[128];
    std::memcpy(before, data, 128);
    EXPECT_EQ(write_vem(data, 1), VEM_SUCCESS);

    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(data[116 + 2 * i], factory[116 + 2 * i]);
        EXPECT_EQ(data[117 + 2 * i], (before[117 + 2 * i] & 0xF8) | (factory[117 + 2 * i] & 0x07));
    }
    EXPECT_EQ(0, std::memcmp(data, before, 116));
    EXPECT_EQ(pager().heard.size(), 149u);
    EXPECT_EQ(pager().heard, exchange_bytes(true, data));

    // Bytes 104 to 111 stayed the pager's; everything else is what was sent.
    int8u memory[128];
    std::memcpy(memory, pager().memory, 128);
    EXPECT_EQ(0, std::memcmp(memory + 104, factory + 104, 8));
    EXPECT_EQ(0, std::memcmp(memory, data, 104));
    EXPECT_EQ(0, std::memcmp(memory + 112, data + 112, 16));

    int8u programmed[128];
    std::memcpy(programmed, data, 128);
    std::memset(data, 0, 128);
    EXPECT_EQ(read_vem(data, 1), VEM_SUCCESS);
    EXPECT_EQ(0, std::memcmp(data, programmed, 104));
    EXPECT_EQ(0, std::memcmp(data + 104, factory + 104, 8));
    EXPECT_EQ(0, std::memcmp(data + 112, programmed + 112, 16));
}

TEST_F(Exchange, KeyWaitingAtTheStartSendsNothingButTheBreak) {
    for (auto op : {read_vem, write_vem}) {
        headless_keys("q");
        EXPECT_EQ(op(data, 1), 5);
        EXPECT_TRUE(pager().heard.empty());
        EXPECT_TRUE(kbhit()); // the key is left for the caller
        getch();
    }
    EXPECT_EQ(pager().breaks, 2);
}

struct KEY_CASE {
    const char *where;
    bool write;
    bool on_sent; // count the programmer's bytes, else the PC's
    int count;
    int16 result;
    int16u queued; // bytes the PC queued for sending in all
};

void PrintTo(const KEY_CASE &c, std::ostream *os) {
    *os << c.where << ", key after " << c.count << (c.on_sent ? " programmer" : " PC") << " bytes";
}

class KeyAtCheckPoint : public Exchange, public ::testing::WithParamInterface<KEY_CASE> {};

// PC bytes of a write: greeting 16, e 1, w 3, block 105, r 3, w 3, block 17, d 1.
// Programmer bytes of a write: CR, CR, CR, 104 + 1 echoes, CR, CR, 12, CR, CR, 17 echoes, CR, CR.
TEST_P(KeyAtCheckPoint, EndsTheExchangeWithItsResult) {
    const KEY_CASE &c = GetParam();
    fill_image();
    if (c.on_sent)
        key_after_sent(c.count);
    else
        key_after_heard(size_t(c.count));
    std::vector<PORT_ACCESS> trace;
    machine_trace(&trace);
    EXPECT_EQ((c.write ? write_vem : read_vem)(data, 1), c.result);
    machine_trace(nullptr);
    // The line ends with the break: a programmer that resets on it must not
    // take bytes still queued behind it for commands.
    auto break_on = std::find_if(trace.begin(), trace.end(), [](const PORT_ACCESS &a) {
        return a.write && a.port == 0x3FB && (a.value & 0x40);
    });
    ASSERT_NE(break_on, trace.end());
    EXPECT_EQ(std::count_if(break_on, trace.end(),
                            [](const PORT_ACCESS &a) { return a.write && a.port == 0x3F8; }),
              0);
    // Ended at once, not by the budget: after the key only the closing break
    // (at most 5 ticks) and the pause of 300 ms (at most 6 ticks) went by.
    EXPECT_LE(clock_tick - key_tick, 11u);
    // What was queued after the key, without waiting for answers, is all
    // there; the closing break swallows what had not left yet.
    ASSERT_EQ(uart_tx_head, c.queued);
    std::vector<int8u> expected = exchange_bytes(c.write, data);
    expected.resize(c.queued);
    EXPECT_EQ(std::vector<int8u>(uart_tx_buffer, uart_tx_buffer + c.queued), expected);
    EXPECT_LE(pager().heard.size(), size_t(c.queued));
    EXPECT_EQ(pager().breaks, 1);
    EXPECT_TRUE(kbhit());
}

INSTANTIATE_TEST_SUITE_P(
    EveryCheckPoint, KeyAtCheckPoint,
    ::testing::Values(KEY_CASE{"write greeting", true, false, 5, 1, 16},
                      KEY_CASE{"write e", true, false, 17, 1, 17},
                      KEY_CASE{"write command", true, false, 18, 3, 20},
                      // The rest of block 1 and its checksum go out without waiting for echoes.
                      KEY_CASE{"write block 1", true, false, 40, 3, 125},
                      KEY_CASE{"read-back command", true, false, 128, 1, 128},
                      KEY_CASE{"read-back data", true, true, 3 + 105 + 1 + 1 + 5, 2, 128},
                      KEY_CASE{"read-back end mark", true, true, 3 + 105 + 1 + 1 + 12, 2, 128},
                      // No check point after the high write command: block 2 is still queued.
                      KEY_CASE{"high write command", true, false, 131, 3, 148},
                      KEY_CASE{"write block 2", true, false, 140, 3, 148},
                      KEY_CASE{"done", true, false, 149, 3, 149},
                      KEY_CASE{"read greeting", false, false, 8, 1, 16},
                      KEY_CASE{"read command", false, false, 19, 1, 19},
                      KEY_CASE{"read data", false, true, 2 + 50, 2, 19},
                      KEY_CASE{"read end mark", false, true, 2 + 129, 2, 19}),
    [](const auto &info) {
        std::string name = info.param.where;
        for (char &ch : name)
            if (ch == ' ' || ch == '-') ch = '_';
        return name;
    });

struct FAULT_CASE {
    const char *name;
    bool write;
    SIM_FAULTS faults;
    int16 result;
    bool by_budget; // ends only when the 285 ticks are spent
};

void PrintTo(const FAULT_CASE &c, std::ostream *os) {
    *os << c.name;
}

class Faulty : public Exchange, public ::testing::WithParamInterface<FAULT_CASE> {};

// Another program's handler on the user tick, there before the exchange: it
// counts the ticks it is called on and notes when the budget ran out and how
// many bytes the PC had queued by then.
struct TICK_WATCH {
    int32u calls = 0;
    bool counting_down = false, ran_out = false;
    usec ran_out_at = 0;
    int16u queued = 0;
};
TICK_WATCH watch;
void watch_tick() {
    ++watch.calls;
    if (wait_timer != 0) watch.counting_down = true;
    if (watch.counting_down && !watch.ran_out && wait_timer == 0) {
        watch.ran_out = true;
        watch.ran_out_at = clock_now();
        watch.queued = uart_tx_head;
    }
}

TEST_P(Faulty, AlwaysEndsWithAResultAndTheClosing) {
    const FAULT_CASE &c = GetParam();
    fill_image();
    pager().faults = c.faults;
    std::vector<usec> heard_at;
    pager().on_heard = [&](int8u) { heard_at.push_back(clock_now()); };
    watch = TICK_WATCH();
    setvect(0x1C, watch_tick);
    usec start = clock_now();
    EXPECT_EQ((c.write ? write_vem : read_vem)(data, 1), c.result);
    usec took = clock_now() - start;
    // The exchange's tick chained to the handler before it on every tick,
    // and gave the vector back.
    EXPECT_EQ(getvect(0x1C), watch_tick);
    EXPECT_EQ(watch.calls, clock_tick);
    setvect(0x1C, vectors_before[2]);
    if (c.by_budget) {
        EXPECT_GE(took, BUDGET - TICK);
        EXPECT_LE(took, BUDGET + 6 * TICK + 300000);
        // Once the budget ran out nothing more was queued, and nothing
        // reached the programmer but the byte then on the line.
        ASSERT_TRUE(watch.ran_out);
        EXPECT_EQ(uart_tx_head, watch.queued);
        for (usec t : heard_at)
            EXPECT_LE(t, watch.ran_out_at + 4584);
    } else {
        EXPECT_LT(took, BUDGET / 2);
    }
    EXPECT_EQ(pager().breaks, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Programmers, Faulty,
    ::testing::Values(FAULT_CASE{"no_programmer_read", false, silent(), 1, true},
                      FAULT_CASE{"no_programmer_write", true, silent(), 1, true},
                      // A wrong read checksum is not told apart: the budget runs out.
                      FAULT_CASE{"wrong_read_checksum", false, bad_checksum(), 1, true},
                      FAULT_CASE{"lost_echo", true, lost_echo(30), 1, true},
                      FAULT_CASE{"noise_read", false, noisy(), 0, false},
                      FAULT_CASE{"noise_write", true, noisy(), 0, false},
                      FAULT_CASE{"stops_mid_block_read", false, stops_after(60), 1, true},
                      FAULT_CASE{"stops_mid_block_write", true, stops_after(60), 1, true},
                      FAULT_CASE{"slow_read", false, slow(), 0, false},
                      FAULT_CASE{"slow_write", true, slow(), 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

// However an exchange ends, the line is held in break for 4 to 5 ticks, then
// left quiet for at least 300 ms before the port is closed.
TEST_F(Exchange, ClosingBreakThenPauseBeforeThePortCloses) {
    const double TICK_EXACT = 65536e6 / 1193182;
    const int16 result[3] = {VEM_SUCCESS, VEM_USER_ABORTED,
                             VEM_PORT_NOT_RESPONDING}; // served, a key at the start, no answer
    const usec NONE = ~usec(0);
    for (int ending = 0; ending < 3; ++ending) {
        SCOPED_TRACE(ending);
        pager().faults = ending == 2 ? silent() : SIM_FAULTS();
        if (ending == 1) headless_keys("q");
        std::vector<PORT_ACCESS> trace;
        machine_trace(&trace);
        EXPECT_EQ(read_vem(data, 1), result[ending]);
        machine_trace(nullptr);
        if (ending == 1) getch();
        usec break_on = NONE, break_off = NONE, closed = NONE;
        for (const PORT_ACCESS &a : trace) {
            if (!a.write) continue;
            if (a.port == 0x3FB && (a.value & 0x40) && break_on == NONE) break_on = a.when;
            if (a.port == 0x3FB && !(a.value & 0x40) && break_on != NONE && break_off == NONE)
                break_off = a.when;
            if (a.port == 0x3FC && a.value == 0) closed = a.when;
        }
        ASSERT_NE(break_on, NONE);
        ASSERT_NE(break_off, NONE);
        ASSERT_NE(closed, NONE);
        EXPECT_GE(double(break_off - break_on), 4 * TICK_EXACT - 1);
        EXPECT_LE(double(break_off - break_on), 5 * TICK_EXACT + 1);
        EXPECT_GE(closed - break_off, 300000u);
    }
}

TEST_F(Exchange, FailedReadKeepsTheBytesReceivedSoFar) {
    pager().faults = stops_after(2 + 60); // both end marks, then 60 image bytes
    std::memset(data, 0xEE, 128);
    EXPECT_EQ(read_vem(data, 1), VEM_PORT_NOT_RESPONDING);
    EXPECT_EQ(0, std::memcmp(data, factory, 60));
    for (int i = 60; i < 128; ++i)
        EXPECT_EQ(data[i], 0xEE) << i;
}

TEST_F(Exchange, EveryPortUsesItsOwnChipAndLine) {
    const int16u base[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    const int vector[4] = {0x0C, 0x0B, 0x0C, 0x0B};
    for (int port = 1; port <= 4; ++port) {
        std::vector<PORT_ACCESS> trace;
        machine_trace(&trace);
        bool handler_on_vector = false;
        pager(port - 1).on_heard = [&](int8u) {
            handler_on_vector = getvect(vector[port - 1]) == uart_handler;
        };
        EXPECT_EQ(read_vem(data, int16u(port)), 0) << port;
        machine_trace(nullptr);
        EXPECT_TRUE(handler_on_vector) << port;
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace[0].port, base[port - 1] + 3) << port;
        EXPECT_EQ(pager(port - 1).heard.size(), 19u) << port;
        EXPECT_EQ(0, std::memcmp(data, factory, 128));
    }
}

TEST_F(Exchange, NothingAttachedIsAPortThatDoesNotAnswer) {
    setenv("NORVAK_COM2", "/nonexistent/ttyX", 1);
    EXPECT_EQ(read_vem(data, 2), VEM_PORT_NOT_RESPONDING);
    bool told = false;
    for (const std::string &p : serial_problems())
        told |= p == "COM2 (/nonexistent/ttyX): no such device";
    EXPECT_TRUE(told);
}

// Nothing attached: the exchange ends at once, without the closing break and
// pause, which nothing would hear; the driver is taken out as always (the
// fixture checks the vectors and the mask). The reason is kept for the caller
// until the port opens again, and a key already waiting still comes first.
TEST_F(Exchange, NothingAttachedEndsAtOnceAndKeepsTheReason) {
    const std::string WHY = "COM2 (/nonexistent/ttyX): no such device";
    setenv("NORVAK_COM2", "/nonexistent/ttyX", 1);
    init_uart(0x2F8, 3, 2400, 8, 0, 2);
    EXPECT_FALSE(serial_attached(1));
    remove_uart();
    std::vector<PORT_ACCESS> trace;
    machine_trace(&trace);
    usec start = clock_now();
    EXPECT_EQ(read_vem(data, 2), VEM_PORT_NOT_RESPONDING);
    EXPECT_EQ(write_vem(data, 2), VEM_PORT_NOT_RESPONDING);
    EXPECT_EQ(clock_now(), start);
    machine_trace(nullptr);
    for (const PORT_ACCESS &a : trace)
        EXPECT_FALSE(a.write && a.port == 0x2F8 + UART_LCR && (a.value & LCR_BREAK));
    EXPECT_EQ(serial_open_problem(1), WHY);
    headless_keys("q");
    EXPECT_EQ(read_vem(data, 2), VEM_USER_ABORTED);
    getch();
    EXPECT_EQ(serial_open_problem(1), WHY);

    setenv("NORVAK_COM2", "sim", 1);
    init_uart(0x2F8, 3, 2400, 8, 0, 2);
    EXPECT_TRUE(serial_attached(1));
    remove_uart();
    EXPECT_EQ(serial_open_problem(1), "");
    EXPECT_EQ(read_vem(data, 2), VEM_SUCCESS);
}

TEST_F(Exchange, PagerFileIsReadAtOpenAndWrittenAfterProgramming) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("norvak_link_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string file = (dir / "pager.img").string();
    setenv("NORVAK_COM1", ("sim:" + file).c_str(), 1);

    EXPECT_EQ(read_vem(data, 1), VEM_SUCCESS); // no file yet: the factory pager
    EXPECT_EQ(0, std::memcmp(data, factory, 128));
    EXPECT_FALSE(std::filesystem::exists(file));

    fill_image();
    EXPECT_EQ(write_vem(data, 1), VEM_SUCCESS);
    int8u programmed[128];
    std::memcpy(programmed, data, 128);
    ASSERT_EQ(std::filesystem::file_size(file), 128u);

    sim_reset(); // a new run: the pager comes back from the file
    std::memset(data, 0, 128);
    EXPECT_EQ(read_vem(data, 1), VEM_SUCCESS);
    EXPECT_EQ(0, std::memcmp(data, programmed, 104));
    EXPECT_EQ(0, std::memcmp(data + 112, programmed + 112, 16));
    std::filesystem::remove_all(dir);
}

TEST_F(Exchange, ProgrammerAnswersOnlyA2400_8N2Line) {
    struct FORMAT {
        int32u rate;
        int8u bits, stop;
        bool answers;
    };
    for (FORMAT f : {FORMAT{2400, 8, 2, true}, FORMAT{9600, 8, 2, false}, FORMAT{2400, 7, 2, false},
                     FORMAT{2400, 8, 1, false}}) {
        init_uart(0x3F8, 4, f.rate, f.bits, 0, f.stop);
        uart_write(16, reinterpret_cast<const int8u *>(GREETING));
        clock_advance(500000);
        EXPECT_EQ(uart_get() == 13, f.answers) << f.rate << " " << int(f.bits) << int(f.stop);
        remove_uart();
    }
}

TEST_F(Exchange, ResultFourNeverComes) {
    // Every way an exchange can end, gathered from the cases above, stays off 4;
    // here the slowest paths once more: a pager that answers only the greeting.
    pager().faults = stops_after(1);
    EXPECT_EQ(write_vem(data, 1), VEM_PORT_NOT_RESPONDING);
    EXPECT_EQ(read_vem(data, 1), VEM_PORT_NOT_RESPONDING);
}

} // namespace

namespace {

std::vector<std::pair<int16u, int16u>> progress_told;
void record_progress(int16u moved, int16u total) {
    progress_told.push_back({moved, total});
}

// An exchange on an image of the caller's own: the form's image is left
// alone, the read-back merges into the image that was sent, and progress
// runs from 0 to the whole exchange without ever going back.
TEST_F(Exchange, AnyImageAndItsProgress) {
    std::memset(data, 0x5A, sizeof data);
    int8u image[128];
    for (int i = 0; i < 128; ++i)
        image[i] = int8u(i);
    for (bool write : {true, false}) {
        progress_told.clear();
        set_vem_progress(record_progress);
        int16 result = write ? write_vem(image, 1) : read_vem(image, 1);
        set_vem_progress(nullptr);
        EXPECT_EQ(result, VEM_SUCCESS);
        if (write) {
            EXPECT_EQ(image[116], factory[116]); // the pager's own code byte
        }
        ASSERT_FALSE(progress_told.empty());
        EXPECT_EQ(progress_told.front().first, 0);
        int16u total = progress_told.front().second;
        EXPECT_EQ(progress_told.back().first, total) << (write ? "write" : "read");
        for (std::size_t i = 1; i < progress_told.size(); ++i)
            EXPECT_GT(progress_told[i].first, progress_told[i - 1].first);
    }
    EXPECT_EQ(0, std::memcmp(image + 104, factory + 104, 8)); // read back: never written
    for (int8u b : data)
        EXPECT_EQ(b, 0x5A);
}

} // namespace
