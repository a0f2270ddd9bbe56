// Read (F5) and program (F6) from the form through the built-in programmer on
// the manual clock: what reaches the pager, what comes back, and that a
// failed read changes nothing.
#include "form_fixture.h"
#include "image/convert.h"
#include "runs/run_file.h"

#include <array>
#include <regex>

#include <sys/stat.h>

namespace {

using IMAGE = std::array<int8u, 128>;

const std::string TYPE_HI = to_field(2) + "Hi";

IMAGE image_of(const int8u *bytes) {
    IMAGE out;
    std::memcpy(out.data(), bytes, 128);
    return out;
}

// Bytes, and bits of bytes, that no field of the record owns: the pager's own.
struct UNOWNED {
    int byte;
    int8u mask;
};
std::vector<UNOWNED> unowned() {
    std::vector<UNOWNED> out;
    for (int b : {18, 19, 20, 21, 22, 23, 114, 115, 116, 118, 120, 122, 124, 126})
        out.push_back({b, 0xFF});
    for (int b = 103; b <= 111; ++b)
        out.push_back({b, 0xFF});
    out.push_back({113, 0x0D});
    out.push_back({112, 0x09});
    for (int b = 117; b <= 127; b += 2)
        out.push_back({b, 0x07});
    return out;
}

// The pager of a new programmer holds what a new record programs, with the
// pager's own bytes beside it: a first read gives the defaults back.
TEST(FactoryPager, HoldsTheImageOfANewRecord) {
    PAGER_INFO defaults;
    pager_defaults(defaults);
    int8u expected[128];
    programmer_sample(expected); // a pager's own bytes, which no record sets
    pager_info_to_data(defaults, expected);
    int8u factory[128];
    programmer_factory(factory);
    EXPECT_EQ(image_of(factory), image_of(expected));

    PAGER_INFO read{};
    data_to_pager_info(factory, read);
    EXPECT_STREQ(read.security_code, "58316");
    EXPECT_STREQ(read.capcode_info[0].capcode, "0000008");
    EXPECT_STREQ(read.message[0], "NORVAK");
}

// With the setup the program starts with, the new pager is read and
// programmed back: it is the operator's own.
TEST_F(Form, NewPagerIsReadAndProgrammedWithTheFirstSetup) {
    play({{pc::F5,
           [&] {
               EXPECT_EQ(field(0), "58316");
               EXPECT_EQ(MY_PAGER, 1);
               EXPECT_EQ(tones(), 0u);
               pager().heard.clear();
           }},
          {pc::F6, [&] {
               EXPECT_TRUE(pager().written);
               EXPECT_EQ(pager().heard.size(), 149u); // the whole programming
               EXPECT_EQ(tones(), 0u);
           }}});
}

class Transfer : public Form {
  protected:
    void SetUp() override {
        Form::SetUp();
        // The pager in the programmer was set up with this operator's code.
        programmer_sample(pager().memory);
        std::strcpy(printer_info.security_code, "12345");
        for (const UNOWNED &u : unowned())
            pager().memory[u.byte] ^= u.mask & 0x5A;
    }
};

TEST_F(Transfer, ReadProgramReadAgain) {
    const IMAGE factory = image_of(pager().memory);
    IMAGE programmed{};
    const std::string capcodes_after[6] = {"0000200", "1234568", "1234576",
                                           "1234584", "1234592", "1234600"};
    play({{pc::F5,
           [&] {
               EXPECT_EQ(field(0), "12345");
               EXPECT_EQ(MY_PAGER, 1);
               EXPECT_EQ(field(2), "NORVAK VEM  ");
               EXPECT_EQ(field(10), "1234567");
               EXPECT_EQ(field(16), "1234575");
               EXPECT_EQ(frame_cell(5), "7");
               EXPECT_EQ(image_of(data), factory);
               EXPECT_EQ(title().find("Edit - {default}"), 24u);
               EXPECT_EQ(DATA_STATUS, 0);
               // Nothing saved, but the pager's bytes as read are kept.
               EXPECT_EQ(listing("data"), "reads");
               const std::string copy = listing("data/reads");
               EXPECT_EQ(copy.size(), sizeof "2026-12-22_10-00-00.img" - 1) << copy;
               EXPECT_EQ(get("data/reads/" + copy), std::string(factory.begin(), factory.end()));
           }},
          {to_field(2) + "Hi" + to_field(8) + "200" + pc::RIGHT + pc::F6,
           [&] {
               // Saved first, then programmed from the saved record.
               EXPECT_NE(dat("default").find("turn_on_message[0]=[Hi          ]"),
                         std::string::npos);
               EXPECT_NE(dat("default").find("capcode[0]=[0000200]"), std::string::npos);
               EXPECT_EQ(DATA_STATUS, 0);
               programmed = image_of(pager().memory);
               EXPECT_EQ(programmed, image_of(data));
               for (const UNOWNED &u : unowned())
                   EXPECT_EQ(programmed[u.byte] & u.mask, factory[u.byte] & u.mask)
                       << "byte " << u.byte;
               EXPECT_EQ(programmed[112] & 0x02, 0x02); // TEV, always selected
               EXPECT_NE(programmed, factory);
           }},
          {pc::F5, [&] {
               EXPECT_EQ(image_of(pager().memory), programmed);
               EXPECT_EQ(image_of(data), programmed);
               EXPECT_EQ(field(2), "Hi          ");
               for (int i = 0; i < 6; ++i)
                   EXPECT_EQ(field(10 + 6 * i), capcodes_after[i]);
               EXPECT_EQ(frame_cell(3), "0");
               EXPECT_EQ(highlighted(), 11);
               EXPECT_EQ(DATA_STATUS, 0);
           }}});
}

// An unchanged record of the operator's own is programmed without a save.
TEST_F(Transfer, ProgramWithoutChangesSavesNothing) {
    put("data/default.dat", with_line(default_file(), "security_code", "security_code=12345"));
    load_record("default");
    const std::string before = dat("default");
    play({{pc::F6, [&] {
               EXPECT_EQ(DATA_STATUS, 0);
               EXPECT_FALSE(pager().heard.empty());
               EXPECT_EQ(pager().memory[24], 'N');
               EXPECT_EQ(pager().memory[100] * 65536 + pager().memory[101] * 256 +
                             pager().memory[102],
                         12345);
           }}});
    EXPECT_EQ(dat("default"), before);
    EXPECT_EQ(listing("data"), "default.dat");
}

// The key-help row as the form shows it, and the row telling a read or a
// programming that went through, HH:MM:SS any time, centred.
const std::string FORM_HELP_ROW =
    "  [F1] General Help  [F2] Help   [F3] Load  [F4] Save  [F5] Read  [F6] Write    ";
void expect_told(const std::string &what) {
    const std::string row = screen_row(24);
    const int col = 40 - int(what.size() + 9) / 2;
    EXPECT_TRUE(std::regex_match(
        row, std::regex(std::string(col - 1, ' ') + what + " [0-2][0-9]:[0-5][0-9]:[0-5][0-9] *")))
        << row;
    EXPECT_EQ(row.size(), 80u);
    for (int c = col; c < col + int(what.size()) + 9; ++c)
        EXPECT_EQ(screen_attr(24, c), 0x0F) << c;
}

// F7's row: "Pager programmed HH:MM:SS, next capcode NNNNNNN", centred.
void expect_told_next(const std::string &capcode) {
    const std::string row = screen_row(24);
    EXPECT_TRUE(std::regex_match(
        row, std::regex(" +Pager programmed [0-2][0-9]:[0-5][0-9]:[0-5][0-9], next capcode " +
                        capcode + " *")))
        << row;
}

// Told on the key-help row until the next key, whatever that key does; a
// failed exchange or a refused one tells nothing there.
TEST_F(Transfer, HelpRowTellsWhatWentThroughUntilTheNextKey) {
    play({{pc::F5, [&] { expect_told("Pager read"); }},
          {pc::RIGHT,
           [&] {
               EXPECT_EQ(screen_row(24), FORM_HELP_ROW);
               EXPECT_EQ(highlighted(), 1);
           }},
          {repeat(pc::RIGHT, 4) + pc::F6, [&] { expect_told("Pager programmed"); }},
          // The key goes to the field as ever: Backspace wipes the field's
          // last character, not one of the row.
          {pc::BKSP,
           [&] {
               EXPECT_EQ(screen_row(24), FORM_HELP_ROW);
               EXPECT_EQ(field(5), "CALL HO ");
               pager().faults.silent = true;
           }},
          {pc::F5, [&] { EXPECT_EQ(screen_text(6, 18, 19), "Port Not Responding"); }},
          {" ",
           [&] {
               EXPECT_EQ(screen_row(24), FORM_HELP_ROW);
               pager().faults.silent = false;
           }},
          {pc::F5, [&] { expect_told("Pager read"); }},
          {pc::F1, [&] { EXPECT_EQ(screen_text(8, 36, 9), "TopicLens"); }},
          {pc::ESC, [&] { EXPECT_EQ(screen_row(24), FORM_HELP_ROW); }}});
}

struct FAULT {
    const char *name;
    std::function<void(PROGRAMMER &)> arm;
    std::string message; // shown until a key; none when a key ended the read
};

void PrintTo(const FAULT &f, std::ostream *os) {
    *os << f.name;
}

class FailedRead : public Transfer, public ::testing::WithParamInterface<FAULT> {};

TEST_P(FailedRead, ChangesNothing) {
    for (int changed = 0; changed < 2; ++changed) {
        SCOPED_TRACE(changed ? "a changed record" : "an unchanged record");
        headless_start();
        sim_reset();
        pager().memory[24] = 'Z';
        std::memset(&pager_info, 0, sizeof pager_info);
        load_record("default");
        for (int i = 0; i < 128; ++i)
            data[i] = int8u(3 * i + 1);
        const IMAGE image = image_of(data);
        SCREEN_STATE form{};
        PAGER_INFO record{};
        play({{changed ? TYPE_HI : "",
               [&] {
                   form = screen_state();
                   record = pager_info;
                   GetParam().arm(pager());
               }},
              {pc::F5,
               [&] {
                   std::string shown = screen_text(6, 18, int(GetParam().message.size()));
                   if (GetParam().message.empty())
                       EXPECT_EQ(screen_text(6, 7, 1), "\xCC"); // the form's, uncovered
                   else
                       EXPECT_EQ(shown, GetParam().message);
               }},
              // A key the form refuses: closes the message, or is refused.
              {pc_ext(0x42), [&] {
                   EXPECT_FALSE(pager().heard.empty());
                   if (changed) {
                       // Saved before the read began; the record is the form.
                       EXPECT_NE(dat("default").find("[Hi          ]"), std::string::npos);
                       record = pager_info;
                       put_pager_info();
                   }
                   EXPECT_EQ(std::memcmp(&pager_info, &record, sizeof record), 0);
                   EXPECT_EQ(image_of(data), image);
                   EXPECT_EQ(std::memcmp(screen_state().cells[3], form.cells[3],
                                         19 * sizeof form.cells[0]),
                             0);
                   EXPECT_EQ(DATA_STATUS, 0);
                   EXPECT_EQ(field(2), changed ? "Hi          " : "NORVAK      ");
               }}});
        std::filesystem::remove_all("data");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedRead,
    ::testing::Values(
        FAULT{"NoProgrammer", [](PROGRAMMER &p) { p.faults.silent = true; }, "Port Not Responding"},
        FAULT{"StopsInTheBlock", [](PROGRAMMER &p) { p.faults.stop_after = 60; },
              "Port Not Responding"},
        FAULT{"WrongChecksum", [](PROGRAMMER &p) { p.faults.bad_read_checksum = true; },
              "Port Not Responding"},
        FAULT{"KeyDuringTheRead",
              [](PROGRAMMER &p) {
                  auto sent = std::make_shared<int>(0);
                  p.on_sent = [sent](int8u) {
                      if (++*sent == 40) headless_keys(pc_ext(0x42));
                  };
              },
              ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Bytes a pager holds are drawn as characters: none rings, moves the cursor
// or ends a line. Saved, the ones that would break the record file become
// spaces.
TEST_F(Transfer, PagerBytesAreShownNeverObeyed) {
    const int8u message[12] = {'A', 7, 'B', 8, 'C', 10, 'D', 13, 'E', 26, 0xFF, 'F'};
    std::memcpy(pager().memory + 24, message, 12);
    play({{pc::F5,
           [&] {
               EXPECT_EQ(field(2), std::string(message, message + 12));
               EXPECT_EQ(screen_text(7, 9, 3), "1:[");
               EXPECT_EQ(screen_text(7, 24, 4), "]   ");
               EXPECT_EQ(screen_text(8, 7, 1), "\xCC");
               EXPECT_EQ(headless_bells(), 0);
           }},
          {to_field(52) + "U", nullptr}});
    EXPECT_NE(dat("default").find(std::string("\tturn_on_message[0]=[A\aB\bC D E  F]\r\n")),
              std::string::npos);
    read_pager("default");
    EXPECT_STREQ(pager_info.message[0], "A\aB\bC D E  F");
    EXPECT_STREQ(pager_info.user_msg_code, "U");
}

} // namespace

namespace {

// F5 and F6 each leave their line in the programming log under the form's
// record; a log that cannot be written is a tone and nothing else, and the
// exchange goes through.
TEST_F(Transfer, ReadAndProgramAreLogged) {
    put("data/default.dat", with_line(default_file(), "security_code", "security_code=12345"));
    load_record("default");
    play({{pc::F5, [] {}}, {pc::F6, [] {}}});
    std::string log = get("data/log.csv");
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(log.substr(at, end - at));
    ASSERT_EQ(lines.size(), 3u) << log;
    EXPECT_TRUE(
        std::regex_search(lines[1], std::regex(",read,default,0,Success,,[0-9A-F]{16},1234567,")))
        << lines[1];
    EXPECT_TRUE(std::regex_search(lines[2], std::regex(",program,default,0,Success,,,1234567,")))
        << lines[2];

    // The log begun again, the register with it: the pager of the first F6
    // holds its capcode no longer.
    register_close();
    remove_log();
    ASSERT_EQ(mkdir("data/log.csv", 0777), 0);
    headless_clear_tones();
    pager().heard.clear();
    play({{pc::F6, [] {}}});
    EXPECT_FALSE(pager().heard.empty());
    EXPECT_EQ(headless_tones().size(), 1u);
}

} // namespace

namespace {

long capcode_in_pager(int i) {
    PAGER_INFO p;
    std::memset(&p, 0, sizeof p);
    data_to_pager_info(sim_programmer(0).memory, p);
    return std::atol(p.capcode_info[i].capcode);
}

// F7 on a record without a run programs the pager as F6 and makes the
// record the next pager's: capcode 1 moved by 8, saved and shown, the next
// capcode on the key-help row. A failure moves nothing.
TEST_F(Transfer, F7ProgramsAndMovesTheCapcodesOn) {
    const long first[2] = {1234567, 1234575};
    const long step = 8;
    put("data/default.dat", with_line(default_file(), "security_code", "security_code=12345"));
    load_record("default");
    const std::string record = dat("default");
    // The form as the sample pager has it, saved under the record's name
    // with F4: F7 programs records, not reads. The record before the read
    // is kept beside it.
    std::vector<STEP> steps = {{pc::F5, [] {}},
                               {pc::F4 + "\r",
                                [&] {
                                    EXPECT_EQ(screen_text(6, 18, 32),
                                              "Old Record Kept In data/reads As");
                                    EXPECT_EQ(get(kept_copy_shown()), record);
                                }},
                               {" ", nullptr}};
    for (int n = 0; n < 3; ++n)
        steps.push_back({pc_ext(0x41), [&, n] {
                             EXPECT_EQ(capcode_in_pager(0), first[0] + step * n);
                             EXPECT_EQ(capcode_in_pager(1), first[1]);
                             char next[24];
                             std::snprintf(next, sizeof next, "%07ld", first[0] + step * (n + 1));
                             expect_told_next(next);
                             EXPECT_EQ(field(10), next);
                             EXPECT_EQ(DATA_STATUS, 0);
                             EXPECT_NE(dat("default").find("capcode[0]=[" + std::string(next)),
                                       std::string::npos);
                             pager().faults.silent = n == 2;
                         }});
    // The fourth fails: nothing moves.
    steps.push_back(
        {pc_ext(0x41), [&] { EXPECT_EQ(screen_text(6, 18, 19), "Port Not Responding"); }});
    steps.push_back({" ", [&] {
                         char next[24];
                         std::snprintf(next, sizeof next, "%07ld", first[0] + step * 3);
                         EXPECT_EQ(field(10), next);
                         EXPECT_EQ(screen_row(24), FORM_HELP_ROW);
                         pager().faults.silent = false;
                     }});
    play(steps);
    EXPECT_FALSE(exists("data/default.run")) << "F7 on a record without a run begins none";
}

// A run of capcodes 1 and 2 by 16 that has given out three places (0 to 2).
const std::string RUN_OF_THREE = "begin run\n\tcount=6\n\tstep=16\n\tadvance=1,2\n\tverify=no\n"
                                 "\tserial=000100\n\tserial_step=1\n\tnext=3\n\ttaken=-1\n"
                                 "\tprogrammed=3\n\tfailed=0\n\tskipped=0\nend run;\n";

// The run as data/default.run holds it: next, taken, programmed, failed.
std::vector<long> run_counts() {
    RUN_INFO run;
    EXPECT_EQ(read_run(run, "default").file, RECORD_OPENED);
    return {run.next, run.taken, run.programmed, run.failed};
}

// F7 on a record that has a run goes on with the run: after three pagers
// of the run the fourth place's capcodes, never the record's (the first
// pager's), the run file moved on and the record left as the run's start.
// A failure keeps the place for the next F7; the last place finishes the
// run, and F7 after it is refused with nothing sent.
TEST_F(Transfer, F7GoesOnWithTheRecordsRun) {
    put("data/default.dat", with_line(default_file(), "security_code", "security_code=12345"));
    load_record("default");
    // The record as the sample pager has it (capcodes 1 and 2 in use), then
    // the run begun from it.
    const long first[2] = {1234567, 1234575};
    std::string record;
    auto capcode_at = [&](int i, int place) {
        char text[24];
        std::snprintf(text, sizeof text, "%07ld", first[i] + 16 * place);
        return std::string(text);
    };
    const std::string F7 = pc_ext(0x41);
    play({{pc::F5, [] {}},
          {pc::F4 + "\r", nullptr},
          {" ",
           [&] {
               record = dat("default");
               put("data/default.run", dos(RUN_OF_THREE));
           }},
          {F7,
           [&] {
               EXPECT_EQ(capcode_in_pager(0), std::atol(capcode_at(0, 3).c_str()));
               EXPECT_EQ(capcode_in_pager(1), std::atol(capcode_at(1, 3).c_str()));
               expect_told_next(capcode_at(0, 4));
               EXPECT_EQ(field(10), capcode_at(0, 0)) << "the record stays the run's start";
               EXPECT_EQ(run_counts(), (std::vector<long>{4, -1, 4, 0}));
               pager().faults.silent = true;
           }},
          {F7, [&] { EXPECT_EQ(screen_text(6, 18, 19), "Port Not Responding"); }},
          {" ",
           [&] {
               // Nothing went to the pager: its place stays for the next one.
               EXPECT_EQ(run_counts(), (std::vector<long>{4, -1, 4, 1}));
               pager().faults.silent = false;
           }},
          {F7,
           [&] {
               EXPECT_EQ(capcode_in_pager(0), std::atol(capcode_at(0, 4).c_str()));
               expect_told_next(capcode_at(0, 5));
           }},
          {F7,
           [&] {
               EXPECT_EQ(capcode_in_pager(0), std::atol(capcode_at(0, 5).c_str()));
               EXPECT_TRUE(std::regex_search(screen_row(24), std::regex(", run of 6 finished")))
                   << screen_row(24);
               EXPECT_EQ(run_counts(), (std::vector<long>{6, -1, 6, 1}));
               headless_clear_tones();
               pager().heard.clear();
           }},
          {F7,
           [&] {
               EXPECT_EQ(screen_text(6, 18, 32), "Run Of 6 Pagers Is Finished !   ");
               EXPECT_EQ(screen_text(7, 18, 30), "Extend: run --resume --count N");
               EXPECT_EQ(headless_tones().size(), 1u);
               EXPECT_TRUE(pager().heard.empty());
           }},
          {" ", nullptr}});
    EXPECT_EQ(dat("default"), record);
    // Each pager of the run is the log's run line with its serial number.
    std::string log = get("data/log.csv");
    for (const char *serial : {"000103", "000104", "000105"})
        EXPECT_NE(log.find(std::string(",") + serial + "\r\n"), std::string::npos) << log;
}

// A run file that cannot be taken as a whole, sound run refuses F7 with the
// tone and why in the window: nothing is sent, neither file changes.
TEST_F(Transfer, F7RefusesARunFileThatIsNotSound) {
    struct CASE {
        std::string run_file;
        const char *second; // the window's second line
    };
    const CASE CASES[] = {
        {"begin run\n\tstep=16\n\tadvance=1,2\nend run;\n", "its run has no count"},
        {RUN_OF_THREE.substr(0, RUN_OF_THREE.find("end run")), "it ends before the end of its ru"},
        {std::regex_replace(RUN_OF_THREE, std::regex("next=3"), "next=2"),
         "Line 8: next is the pagers program"},
    };
    put("data/default.dat", with_line(default_file(), "security_code", "security_code=12345"));
    const std::string record = get("data/default.dat");
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.second);
        put("data/default.run", dos(c.run_file));
        const std::string run = get("data/default.run");
        load_record("default");
        pager().heard.clear();
        play({{pc_ext(0x41),
               [&] {
                   EXPECT_EQ(screen_text(6, 18, 32), "Run File Not Sound, Nothing Sent");
                   EXPECT_EQ(screen_text(7, 18, std::strlen(c.second)), c.second);
                   EXPECT_EQ(headless_tones().size(), 1u);
               }},
              {" ", nullptr}});
        EXPECT_TRUE(pager().heard.empty());
        EXPECT_EQ(get("data/default.run"), run);
        EXPECT_EQ(get("data/default.dat"), record);
    }
}

} // namespace
