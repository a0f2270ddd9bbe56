// F6 and F7 reserve the record's individual capcodes in the register before
// any byte goes to the pager: a capcode another pager holds is refused with
// who holds it, unless the operator says the pager in the programmer is that
// one (or its contents as just read hold it); a register that cannot be used
// programs nothing.
#include "form_fixture.h"
#include "image/convert.h"
#include "register/reservations.h"
#include "runs/production_run.h"

#include <filesystem>
#include <regex>

namespace {

const std::string F7 = pc_ext(0x41);

std::string window_line(int row) {
    std::string text = screen_text(row, 18, 35);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The key-help row without the spaces that centre it.
std::string row_told() {
    std::string row = screen_row(24);
    std::size_t first = row.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return row.substr(first, row.find_last_not_of(' ') - first + 1);
}

long capcode_in(const int8u *memory, int i = 0) {
    PAGER_INFO p;
    std::memset(&p, 0, sizeof p);
    data_to_pager_info(memory, p);
    return std::atol(p.capcode_info[i].capcode);
}

CAPCODE_HOLDER holder_of(long long capcode) {
    CAPCODE_HOLDER holder;
    std::string why;
    EXPECT_TRUE(who_holds(capcode, holder, why)) << why;
    return holder;
}

// The record `hospital` of this operator: capcode 1 (its own, the record
// having no run) 1300000 and on, the others shared in its frame.
class FormRegister : public Form {
  protected:
    int8u new_pager[128];

    void SetUp() override {
        Form::SetUp();
        std::strcpy(printer_info.security_code, "12345");
        std::string record = with_line(default_file(), "security_code", "security_code=12345");
        record = with_line(record, "capcode[0]", "capcode[0]=[1300000][\xFB][ON ][OFF][OFF][OFF]");
        put("data/hospital.dat", record);
        load_record("hospital");
        programmer_factory(new_pager);
        take_new_pager();
    }
    // The pager in the programmer out, a new one in its place.
    void take_new_pager() {
        std::memcpy(pager().memory, new_pager, sizeof new_pager);
        pager().heard.clear();
        pager().written = false;
    }
    // Nothing went to the pager in the programmer: it is as it came.
    void expect_nothing_sent() {
        EXPECT_TRUE(pager().heard.empty());
        EXPECT_FALSE(pager().written);
        EXPECT_EQ(std::memcmp(pager().memory, new_pager, sizeof new_pager), 0);
    }
    // The window asking whether the pager in the programmer is the one that
    // holds capcode, with the tone.
    void expect_asked(const std::string &capcode, const std::string &holder) {
        EXPECT_EQ(window_line(6), "Capcode " + capcode + " Is Pager " + holder + "'s");
        EXPECT_TRUE(std::regex_match(window_line(7),
                                     std::regex("Programmed 20[0-9][0-9]-[01][0-9]-[0-3][0-9] "
                                                "[0-2][0-9]:[0-5][0-9]")))
            << window_line(7);
        EXPECT_EQ(window_line(8), "Is It The Pager In The Programmer ?");
        EXPECT_EQ(row_told(), "[Y] Yes, Program It Again   Any Other Key: Nothing Is Sent");
        // In the message window's colours, its frame a row below the question.
        EXPECT_EQ(screen_attr(6, 18), 0x0E);
        EXPECT_EQ(screen_attr(5, 15), 0x0C);
        EXPECT_EQ(screen_text(9, 15, 1), "\xC8");
        EXPECT_EQ(screen_attr(9, 15), 0x0C);
    }
};

// The first way: F6 for pager 1, then F7 for pager 2 gave both
// 1300000. Now F7 asks; any key but Y sends nothing and moves nothing, Y
// programs the pager as pager 1 (the operator's word: the same pager).
TEST_F(FormRegister, F7AfterF6AsksWhetherItIsTheSamePager) {
    std::string holder;
    size_t tones_before = 0;
    play({{pc::F6,
           [&] {
               EXPECT_EQ(capcode_in(pager().memory), 1300000);
               CAPCODE_HOLDER first = holder_of(1300000);
               EXPECT_TRUE(first.held);
               EXPECT_EQ(first.pager.state, "programmed");
               EXPECT_EQ(first.pager.record, "hospital");
               holder = pager_name(first.pager);
               take_new_pager();
               tones_before = tones();
           }},
          {F7,
           [&] {
               expect_asked("1300000", holder);
               EXPECT_EQ(tones(), tones_before + 1);
           }},
          {"n",
           [&] {
               expect_nothing_sent();
               EXPECT_EQ(field(10), "1300000");
               EXPECT_NE(dat("hospital").find("capcode[0]=[1300000]"), std::string::npos);
               EXPECT_EQ(screen_row(24).find("Pager programmed"), std::string::npos);
           }},
          {F7, [&] { expect_asked("1300000", holder); }},
          {"Y", [&] {
               EXPECT_EQ(capcode_in(pager().memory), 1300000);
               EXPECT_NE(row_told().find(", next capcode 1300008"), std::string::npos)
                   << row_told();
               EXPECT_EQ(field(10), "1300008");
               CAPCODE_HOLDER again = holder_of(1300000);
               EXPECT_TRUE(again.held);
               EXPECT_EQ(pager_name(again.pager), holder); // one pager, programmed twice
               EXPECT_FALSE(holder_of(1300008).held);
           }}});
}

// F6 twice on the same pager: Y says so, and the pager is programmed again as
// the same one; a read just before tells it without a question, as the
// pager's own contents hold the capcode in its place.
TEST_F(FormRegister, F6AgainOnTheSamePager) {
    std::string holder;
    play({{pc::F6,
           [&] {
               holder = pager_name(holder_of(1300000).pager);
               pager().heard.clear();
           }},
          {pc::F6,
           [&] {
               expect_asked("1300000", holder);
               EXPECT_TRUE(pager().heard.empty());
           }},
          {"y",
           [&] {
               EXPECT_TRUE(pager().written);
               EXPECT_EQ(pager_name(holder_of(1300000).pager), holder);
               pager().heard.clear();
               pager().written = false;
           }},
          {pc::F5, nullptr},
          {pc::F6, [&] {
               EXPECT_TRUE(pager().written); // no window came between
               EXPECT_EQ(row_told().substr(0, 16), "Pager programmed");
               EXPECT_EQ(pager_name(holder_of(1300000).pager), holder);
           }}});
}

// A read of another pager tells nothing of the holder: the question comes.
// A key typed before it does not answer it.
TEST_F(FormRegister, ReadOfAnotherPagerStillAsks) {
    std::string holder;
    play({{pc::F6,
           [&] {
               holder = pager_name(holder_of(1300000).pager);
               take_new_pager();
           }},
          {pc::F5, [&] { pager().heard.clear(); }},
          // The read made the form hold the new pager's record: back to
          // the record, then F6 with a Y typed ahead.
          {pc::F3 + "\r", nullptr},
          {pc::F6 + "Y", [&] { expect_asked("1300000", holder); }},
          {pc::ESC, [&] {
               EXPECT_TRUE(pager().heard.empty());
               EXPECT_EQ(capcode_in(pager().memory), capcode_in(new_pager));
           }}});
}

// A programming that failed before anything went to the pager lets its
// reservation go: the capcode is free for the next pager. One that failed
// once the block was going keeps it, the pager's state unknown.
TEST_F(FormRegister, AFailedProgrammingKeepsTheCapcodeOnlyWhenThePagerMayHoldIt) {
    struct CASE {
        const char *name;
        std::function<void(SIM_FAULTS &)> fault;
        bool kept;
    };
    const CASE CASES[] = {
        {"a programmer that never answers", [](SIM_FAULTS &f) { f.silent = true; }, false},
        {"one that stops during the block", [](SIM_FAULTS &f) { f.stop_after = 60; }, true},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.name);
        register_close();
        remove_log();
        sim_reset();
        take_new_pager();
        c.fault(pager().faults);
        play({{pc::F6, [&] { EXPECT_EQ(window_line(6), "Port Not Responding"); }},
              {" ", [&] {
                   CAPCODE_HOLDER h = holder_of(1300000);
                   EXPECT_EQ(h.held, c.kept);
                   EXPECT_EQ(h.pager.state, c.kept ? "unknown" : "");
               }}});
    }
}

// A pager with a serial number is that pager by its number alone, which the
// form does not know: its capcode is refused without a question, nothing is
// sent, and F7 moves nothing.
TEST_F(FormRegister, APagerWithASerialNumberIsRefusedWithoutAQuestion) {
    PAGER_REQUEST request;
    request.record = "hospital";
    request.pager = &pager_info;
    request.individual[0] = true;
    request.serial = "000003";
    RESERVATION r = reserve_capcodes(request);
    ASSERT_EQ(r.status, RESERVED) << r.why;
    LOG_ENTRY entry;
    entry.operation = "program";
    entry.record = "hospital";
    entry.config = &pager_info;
    programming_ended(r, PROGRAMMED, false, entry);
    for (const std::string &key : {pc::F6, F7}) {
        headless_clear_tones();
        play({{key,
               [&] {
                   EXPECT_EQ(window_line(6), "Capcode 1300000 Is Pager 000003's");
                   EXPECT_EQ(window_line(7).substr(0, 13), "Programmed 20");
                   EXPECT_EQ(screen_text(8, 15, 1), "\xC8"); // two lines, no question
                   EXPECT_EQ(row_told(), "Any Key To Exit");
                   EXPECT_EQ(tones(), 1u);
               }},
              {"Y", [&] {
                   expect_nothing_sent();
                   EXPECT_EQ(field(10), "1300000");
               }}});
    }
    EXPECT_EQ(holder_of(1300000).pager.serial, "000003");
}

// The second way: after a run of 3 the record still holds the run's
// first capcode, which F7 gave again. F7 goes on from the run's next place,
// the fourth, whose capcode it reserves for that place.
TEST_F(FormRegister, F7AfterARunOfThreeGivesTheFourthPlace) {
    RUN_INFO settings;
    run_defaults(settings);
    settings.step = 16; // no count: the operator ends it after 3
    PRODUCTION_RUN run = begin_run("hospital", pager_info, settings, false, false);
    ASSERT_EQ(run.stop, RUN_GOES_ON);
    RUN_CALLS calls{};
    calls.ask = [](void *, const RUN_INFO &run, const RUN_PAGER &) {
        return run.next < 3 ? ANSWER_PROGRAM : ANSWER_END;
    };
    calls.program = [](void *, const RUN_INFO &, const RUN_PAGER &p) {
        // Each pager of the run programmed, its reservation ended so.
        EXPECT_EQ(p.reservation.status, RESERVED) << p.reservation.why;
        LOG_ENTRY entry;
        entry.operation = "run";
        entry.record = "hospital";
        entry.config = &p.pager;
        programming_ended(p.reservation, PROGRAMMED, false, entry);
        return PAGER_PROGRAMMING{};
    };
    calls.done = [](void *, const RUN_INFO &, const RUN_PAGER &) {};
    go_on_run(run, calls);
    ASSERT_EQ(run.run.next, 3);
    EXPECT_TRUE(holder_of(1300032).held);
    register_close(); // as another program's run would leave it
    load_record("hospital");
    play({{F7, [&] {
               EXPECT_TRUE(pager().written);
               EXPECT_EQ(capcode_in(pager().memory), 1300048);
               CAPCODE_HOLDER fourth = holder_of(1300048);
               EXPECT_TRUE(fourth.held);
               EXPECT_EQ(fourth.pager.run_place, 3);
               EXPECT_EQ(fourth.pager.state, "programmed");
           }}});
}

// A run of capcode 1 by 16 that has given out three places (0 to 2).
const std::string RUN_OF_THREE =
    dos("begin run\n\tcount=6\n\tstep=16\n\tadvance=1\n\tverify=no\n\tserial_step=1\n\tnext=3\n"
        "\ttaken=-1\n\tprogrammed=3\n\tfailed=0\n\tskipped=0\nend run;\n");

// A register that cannot be opened programs nothing: the tone, the window
// with why, and F7 moves nothing, neither the record nor its run; the file
// in its place is left as it was.
TEST_F(FormRegister, RegisterThatCannotBeOpenedProgramsNothing) {
    struct CASE {
        const char *name;
        std::function<void()> spoil;
        std::function<bool()> left_as_it_was;
        const char *second; // the window's second line: why, cut at a space
    };
    const CASE CASES[] = {
        {"a file that is no database", [] { put("data/register.db", "these are my notes\n"); },
         [] { return get("data/register.db") == "these are my notes\n"; },
         "data/register.db is not a SQLite"},
        {"a folder in its place",
         [] { std::filesystem::create_directories("data/register.db/inside"); },
         [] { return std::filesystem::is_directory("data/register.db/inside"); }, "Is a directory"},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.name);
        register_close();
        std::filesystem::remove_all("data/register.db");
        c.spoil();
        // F6, F7, F7 on the record's run of which 3 places were given, and
        // F5: a read the register cannot take is not made either.
        for (int way = 0; way < 4; ++way) {
            SCOPED_TRACE(way);
            std::filesystem::remove("data/hospital.run");
            if (way == 2) put("data/hospital.run", RUN_OF_THREE);
            const std::string run = get("data/hospital.run");
            headless_start();
            headless_clear_tones();
            play({{way == 0   ? pc::F6
                   : way == 3 ? pc::F5
                              : F7,
                   [&] {
                       EXPECT_EQ(window_line(6), "Register Not Open !");
                       EXPECT_EQ(window_line(7), c.second);
                       EXPECT_GE(tones(), 1u);
                       expect_nothing_sent();
                   }},
                  {" ", [&] {
                       expect_nothing_sent();
                       EXPECT_EQ(field(10), "1300000");
                       EXPECT_EQ(screen_row(24).find("Pager programmed"), std::string::npos);
                       EXPECT_EQ(screen_row(24).find("Pager read"), std::string::npos);
                   }}});
            EXPECT_EQ(get("data/hospital.run"), run); // no place taken
        }
        EXPECT_TRUE(c.left_as_it_was());
        EXPECT_NE(dat("hospital").find("capcode[0]=[1300000]"), std::string::npos);
    }
}

} // namespace
