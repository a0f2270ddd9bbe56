// A pager's read on the form never costs a record: F7 programs records, not
// reads, and a save that puts a read over a record file keeps that file
// first, beside the read in data/reads, where no later save writes.
#include "form_fixture.h"

#include <algorithm>
#include <filesystem>

namespace {

const std::string F7 = pc_ext(0x41);
const std::string TYPE_HI = to_field(2) + "Hi";

bool shown_at(int row, const std::string &text) {
    return screen_text(row, 18, int(text.size())) == text;
}

// The key-help row without the spaces that centre it.
std::string row_told() {
    std::string row = screen_row(24);
    std::size_t first = row.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return row.substr(first, row.find_last_not_of(' ') - first + 1);
}

// The files of data/reads with this ending, sorted.
std::vector<std::string> reads_ending(const std::string &ending) {
    std::vector<std::string> names;
    if (!std::filesystem::is_directory("data/reads")) return names;
    for (const auto &entry : std::filesystem::directory_iterator("data/reads")) {
        std::string name = entry.path().filename().string();
        if (name.size() > ending.size() && name.ends_with(ending)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The record `hospital` of this operator, in capcode 1's frame 0, and the
// pager in the programmer with this operator's code and other settings.
class Reads : public Form {
  protected:
    std::string record; // data/hospital.dat as the operator saved it

    void SetUp() override {
        Form::SetUp();
        std::strcpy(printer_info.security_code, "12345");
        fresh();
    }
    void fresh() {
        sim_reset();
        programmer_sample(pager().memory); // NORVAK VEM, capcodes 1234567 and on
        std::filesystem::remove_all("data");
        put("data/hospital.dat",
            with_line(with_line(with_line(default_file(), "security_code", "security_code=12345"),
                                "turn_on_message[0]", "turn_on_message[0]=[HOSPITAL    ]"),
                      "capcode[0]", "capcode[0]=[1000000][\xFB][ON ][OFF][OFF][OFF]"));
        record = dat("hospital");
        load_record("hospital");
        headless_clear_tones();
    }
    // The record's settings as the operator saved them are on disk: the
    // record, its backup, or a copy in data/reads.
    bool record_on_disk() {
        if (dat("hospital") == record || old("hospital") == record) return true;
        for (const std::string &name : reads_ending(".dat"))
            if (get("data/reads/" + name) == record) return true;
        return false;
    }
    // The window telling where the record before the read is kept, the copy
    // it names being the record, beside the read: the read's name with .dat.
    void expect_kept_told() {
        EXPECT_TRUE(shown_at(6, "Old Record Kept In data/reads As")) << screen_row(6);
        const std::string kept = kept_copy_shown();
        EXPECT_EQ(get(kept), record) << kept;
        const std::vector<std::string> reads = reads_ending(".img");
        ASSERT_FALSE(reads.empty());
        const std::string read = reads.back();
        EXPECT_EQ(kept, "data/reads/" + read.substr(0, read.size() - 4) + ".dat");
    }
};

// F5 then F7 twice, the path that once cost the record: each F7 is refused
// with the tone and what to do; nothing is sent, moved or saved. A load
// makes the form hold a record again, and F7 programs that; the next read
// is refused again, changed or not.
TEST_F(Reads, F7RefusesARead) {
    auto refused = [&](std::size_t tones_after) {
        return STEP{F7, [&, tones_after] {
                        EXPECT_TRUE(shown_at(6, "F7 Programs A Record, Not A Read !"))
                            << screen_row(6);
                        EXPECT_TRUE(shown_at(7, "Save It With F4 Or Load With F3"))
                            << screen_row(7);
                        EXPECT_EQ(tones(), tones_after);
                        EXPECT_TRUE(pager().heard.empty());
                        EXPECT_FALSE(pager().written);
                    }};
    };
    auto nothing_changed = [&] {
        EXPECT_EQ(field(2), "NORVAK VEM  ");
        EXPECT_EQ(field(10), "1234567");
        EXPECT_EQ(dat("hospital"), record);
        EXPECT_FALSE(exists("data/hospital.old"));
        EXPECT_FALSE(exists("data/hospital.run"));
        EXPECT_TRUE(reads_ending(".dat").empty());
        EXPECT_EQ(screen_row(24).find("Pager programmed"), std::string::npos);
    };
    auto read = [&] {
        EXPECT_EQ(tones(), 0u);
        EXPECT_NE(row_told().find("Pager read"), std::string::npos);
        pager().heard.clear();
        pager().written = false;
    };
    std::string advanced; // hospital.dat as F7 left it
    play({{pc::F5, read},
          refused(1),
          {" ", nothing_changed},
          refused(2),
          {" ", nothing_changed},
          // Unchanged, F3 saves nothing and loads the record as it was.
          {pc::F3 + pc::ENTER, [&] { EXPECT_EQ(field(2), "HOSPITAL    "); }},
          {F7,
           [&] {
               EXPECT_TRUE(pager().written);
               EXPECT_EQ(pager().memory[24], 'H');
               EXPECT_NE(row_told().find(", next capcode 1000008"), std::string::npos)
                   << row_told();
               EXPECT_EQ(old("hospital"), record);
               advanced = dat("hospital");
               headless_clear_tones();
           }},
          {pc::F5, read}, // the pager now holds the record
          {TYPE_HI, [&] { EXPECT_EQ(field(2), "Hi          "); }},
          refused(1),
          {" ", [&] {
               EXPECT_EQ(field(2), "Hi          ");
               EXPECT_EQ(DATA_STATUS, 1);
               EXPECT_EQ(dat("hospital"), advanced);
           }}});
    // The Esc that closed the form saved the changed read, the record kept.
    const std::vector<std::string> kept = reads_ending(".dat");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(get("data/reads/" + kept[0]), advanced);
}

// A read saved under a name with F4, or saved by F6 before it programs, is
// a record: F7 programs it and moves it on. The record it went over stays in
// data/reads through any number of F7s, whose saves turn the backup over.
TEST_F(Reads, ASavedReadIsARecordAndTheRecordBeforeItStaysKept) {
    struct SAVE_PATH {
        const char *name;
        std::string keys; // after F5
        // F6 programmed the pager: the first F7 programs its capcodes again,
        // and the operator says it is the pager that holds them.
        bool programmed;
    };
    const SAVE_PATH PATHS[] = {{"F4 under its name", pc::F4 + pc::ENTER, false},
                               {"F6 of a changed read", TYPE_HI + pc::F6, true}};
    for (const SAVE_PATH &path : PATHS) {
        SCOPED_TRACE(path.name);
        fresh();
        std::vector<STEP> steps = {{pc::F5, nullptr},
                                   {path.keys, [&] { expect_kept_told(); }},
                                   {" ", [&] { EXPECT_EQ(DATA_STATUS, 0); }}};
        if (path.programmed) steps.push_back({F7, nullptr});
        steps.push_back(
            {path.programmed ? "Y" : F7,
             [&] { EXPECT_NE(row_told().find(", next capcode 1234575"), std::string::npos); }});
        steps.push_back({F7, [&] {
                             EXPECT_NE(row_told().find(", next capcode 1234583"),
                                       std::string::npos);
                             EXPECT_NE(old("hospital"), record); // the backup is turned over
                         }});
        play(steps);
        EXPECT_TRUE(record_on_disk());
        EXPECT_EQ(reads_ending(".dat").size(), 1u);
    }
}

// Each save the form makes by itself puts a changed read over the record
// (Esc, F3, F5 again): the record is kept beside the read first, and the
// window says where. Later saves of the record leave that copy alone; a
// name with no record file has nothing to keep and tells nothing.
TEST_F(Reads, EverySaveOfAReadOverARecordKeepsTheRecordFirst) {
    struct SAVE_PATH {
        const char *name;
        std::string keys;               // after F5 and a change
        std::vector<std::string> after; // once the window is closed, a step each
    };
    const SAVE_PATH PATHS[] = {
        {"Esc", pc::ESC, {}},
        // The prompt cancelled; a change saved again, by the Esc that ends.
        {"F3", pc::F3, {" " + pc::ESC + TYPE_HI}},
        // The pager read again; the record loaded again and a change saved
        // again, by the Esc that ends.
        {"F5 again", pc::F5, {" ", pc::F3 + pc::ENTER + TYPE_HI}},
    };
    for (const SAVE_PATH &path : PATHS) {
        SCOPED_TRACE(path.name);
        fresh();
        std::string kept;
        std::vector<STEP> steps = {
            {pc::F5, nullptr}, {TYPE_HI, nullptr}, {path.keys, [&] {
                                                        expect_kept_told();
                                                        kept = kept_copy_shown();
                                                        EXPECT_EQ(old("hospital"), record);
                                                    }}};
        for (const std::string &keys : path.after)
            steps.push_back({keys, nullptr});
        play(steps);
        EXPECT_EQ(get(kept), record);
        EXPECT_EQ(reads_ending(".dat").size(), 1u);
        EXPECT_NE(dat("hospital").find("[Hi          ]"), std::string::npos);
        if (!path.after.empty()) {
            EXPECT_NE(old("hospital"), record); // only the copy has it
        }
    }

    // No record file under the name: the read is saved, nothing is kept.
    fresh();
    load_record("newname");
    play({{pc::F5, nullptr}, {TYPE_HI, nullptr}});
    EXPECT_NE(dat("newname").find("[Hi          ]"), std::string::npos);
    EXPECT_TRUE(reads_ending(".dat").empty());
    EXPECT_EQ(reads_ending(".img").size(), 1u);
}

// A record that cannot be kept is not saved over: the tone and the window
// tell it, the form keeps its change; once the copy can be made, it is.
TEST_F(Reads, ARecordThatCannotBeKeptIsNotSavedOver) {
    play({{pc::F5, nullptr},
          {TYPE_HI,
           [] {
               std::filesystem::remove_all("data/reads");
               put("data/reads", "");
           }},
          {pc::ESC,
           [&] {
               EXPECT_TRUE(shown_at(6, "Record Not Kept, Read Not Saved !")) << screen_row(6);
               EXPECT_EQ(tones(), 1u);
           }},
          {" ",
           [&] {
               EXPECT_EQ(dat("hospital"), record);
               EXPECT_EQ(DATA_STATUS, 1);
               EXPECT_EQ(field(2), "Hi          ");
               std::filesystem::remove("data/reads");
           }},
          {pc::ESC, [&] { EXPECT_EQ(get(kept_copy_shown()), record); }}});
    EXPECT_NE(dat("hospital").find("[Hi          ]"), std::string::npos);
}

// Leaving a capcode that moves others into its frame tells on the key-help
// row which moved, old and new, until the next key; capcodes moved alike are
// told together, and what does not fit in the row ends in "...".
TEST_F(Form, LeavingACapcodeTellsWhatTheFrameRuleMoved) {
    struct CASE {
        const char *name;
        const char *capcodes[6];
        int capcode;         // the one typed into, 1 to 6
        const char *typed;   // then Down leaves it
        const char *told;    // the row; empty: the key help stays
        const char *shown_1; // capcode 1 afterwards
    };
    const CASE CASES[] = {
        {"several, some alike",
         {"1000000", "0000008", "1000008", "0000008", "0000008", "0000008"},
         4,
         "1000003",
         "Capcodes 1 1000000>1000003, 2,5,6 0000008>0000011, 3 1000008>1000011",
         "1000003"},
        {"the one left, below 8",
         {"0000008", "0000008", "0000008", "0000008", "0000008", "0000008"},
         2,
         "3",
         "Capcode 2 0000003>0000008",
         "0000008"},
        {"more than the row holds",
         {"1000000", "1100000", "1200000", "1300000", "1400000", "1500000"},
         6,
         "1500007",
         "Capcodes 1 1000000>1000007, 2 1100000>1100007, 3 1200000>1200007, ...",
         "1000007"},
        {"nothing moved, same frame",
         {"1000000", "1000008", "0000008", "0000008", "0000008", "0000008"},
         2,
         "1000016",
         "",
         "1000000"},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.name);
        std::string lines = "\tsecurity_code=58316\n";
        for (int i = 0; i < 6; ++i)
            lines += "\tcapcode[" + std::to_string(i) + "]=[" + c.capcodes[i] + "]\n";
        put_record("frames", lines);
        load_record("frames");
        const int f = 10 + 6 * (c.capcode - 1);
        play({{"",
               [&] {
                   EXPECT_EQ(DATA_STATUS, 0); // one frame when opened
               }},
              {to_field(f) + c.typed + pc::DOWN,
               [&] {
                   if (*c.told) {
                       EXPECT_EQ(row_told(), c.told);
                   } else {
                       EXPECT_EQ(row_told().find("Capcode"), std::string::npos) << row_told();
                   }
                   EXPECT_EQ(field(10), c.shown_1);
                   EXPECT_EQ(highlighted(), f == 40 ? 46 : f + 6);
               }},
              {pc::UP, [&] { EXPECT_EQ(row_told().find("Capcode"), std::string::npos); }}});
    }
}

// Enter leaves the entry in place and tells as well; a read or a programming
// that goes through tells its own news instead. What the Esc that leaves the
// form moved is not told when the form opens again.
TEST_F(Form, EnterOnACapcodeTellsWhatMovedAndAProgrammingItsOwn) {
    put_record("frames", "\tsecurity_code=58316\n\tcapcode[0]=[1000000]\n\tcapcode[1]=[1000008]\n");
    load_record("frames");
    play({{to_field(16) + "1000001" + pc::ENTER,
           [&] {
               EXPECT_EQ(row_told(), "Capcodes 1 1000000>1000001, 3,4,5,6 0000008>0000009");
               EXPECT_EQ(highlighted(), 16);
           }},
          {"2000002" + pc::F6,
           [&] {
               EXPECT_TRUE(pager().written);
               EXPECT_EQ(row_told().find("Pager programmed"), 0u) << row_told();
               EXPECT_EQ(field(10), "1000002");
           }},
          {"1500003", nullptr}}); // left with Esc, moved into frame 3
    EXPECT_NE(dat("frames").find("capcode[0]=[1000003]"), std::string::npos);
    play({{pc::RIGHT, [] { EXPECT_EQ(row_told().find("Capcode"), std::string::npos); }}});
}

} // namespace
