// Records of their own, beside the form's and the setup screen's: what a
// read took and refused, what a save left on disk, and why not.
#include "files/dosfile.h"
#include "pager/edit.h"
#include "records/pager_info.h"
#include "records/printer_info.h"
#include "records/readers.h"
#include "records/records.h"
#include "setup/setup.h"
#include "tests/support/default_record.h"
#include "tests/support/temp_folder.h"
#include "ui/alert.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

class RecordReport : public TempFolder {
  protected:
    PAGER_INFO record;
    void SetUp() override {
        TempFolder::SetUp();
        std::memset(&record, 0, sizeof record);
        std::memset(&pager_info, 0, sizeof pager_info);
    }
};

TEST_F(RecordReport, ReadTellsTheKeysTakenAndTheLinesRefusedByNumber) {
    put("data/unit.dat", dos("begin edit\n"
                             "\tfrequency=151.1234\n"
                             "\tcolour=red\n"                 // line 3: unknown key
                             "\tcapcode[6]=[0000024]\n"       // line 4: index out of range
                             "\tpocsag_logic=\n"              // no value: ignored, not refused
                             "\tcapcode[1]=[1234567][\xFB]\n" // taken
                             "end edit;\n"
                             "\talarm_time=20\n")); // line 8: outside the block
    RECORD_READ read = read_pager_record(record, "unit");
    EXPECT_EQ(read.file, RECORD_OPENED);
    EXPECT_EQ(read.keys, 2u);
    ASSERT_EQ(read.refused.size(), 3u);
    EXPECT_EQ(read.refusals, 3u);
    EXPECT_EQ(read.refused[0].number, 3u);
    EXPECT_EQ(read.refused[0].text, "\tcolour=red");
    EXPECT_EQ(read.refused[1].number, 4u);
    EXPECT_EQ(read.refused[1].text, "\tcapcode[6]=[0000024]");
    EXPECT_EQ(read.refused[2].number, 8u);
    EXPECT_STREQ(record.frequency, "151.1234");
    EXPECT_STREQ(record.capcode_info[1].capcode, "1234567");
    EXPECT_STREQ(record.alarm_time, "10"); // the default: the line stood outside
    // The form's record is not touched.
    EXPECT_EQ(pager_info.frequency[0], 0);
}

TEST_F(RecordReport, MissingAndUnreadableAreToldApart) {
    RECORD_READ missing = read_pager_record(record, "none");
    EXPECT_EQ(missing.file, RECORD_MISSING);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_STREQ(record.security_code, "58316"); // the defaults

    // A folder in the record's place is there, but no record can be read.
    std::filesystem::create_directories("data/folder.dat");
    RECORD_READ folder = read_pager_record(record, "folder");
    EXPECT_EQ(folder.file, RECORD_UNREADABLE);
    EXPECT_EQ(folder.error, EISDIR);
    EXPECT_EQ(folder.keys, 0u);

    put("setup.dat", "");
    PRINTER_INFO setup;
    RECORD_READ empty = read_printer_record(setup);
    EXPECT_EQ(empty.file, RECORD_OPENED);
    EXPECT_EQ(empty.keys, 0u);
    EXPECT_STREQ(setup.io_port, "COM1");
}

TEST_F(RecordReport, ManyRefusedLinesAreCountedAndTheFirstKept) {
    std::string junk;
    for (int i = 0; i < 5000; ++i)
        junk += "junk line\n";
    put("data/junk.dat", junk);
    headless_clear_tones();
    RECORD_READ read = read_pager_record(record, "junk");
    sound_read(read); // as the screens that read records do
    EXPECT_EQ(read.keys, 0u);
    EXPECT_EQ(read.refusals, 5000u);
    EXPECT_EQ(read.refused.size(), REFUSED_LINES_KEPT);
    EXPECT_EQ(read.refused.back().number, REFUSED_LINES_KEPT);
    EXPECT_EQ(tones(), std::size_t(SOUNDED_REFUSALS));
}

// A damaged record of several blocks, its refused lines mostly counted many
// at a time, is read as line by line: each kind of line refused or passed
// over as it should be, the first refused kept by number with their text as
// read, a key line across the end of a block taken, nothing after a byte
// 0xFF.
TEST_F(RecordReport, ADamagedRecordIsReadAsLineByLine) {
    std::string text;
    int32u lines = 0, refusals = 0;
    std::vector<REFUSED_LINE> kept;
    auto add = [&](const std::string &line, const char *refused_as) {
        text += line;
        ++lines;
        if (!refused_as) return;
        ++refusals;
        if (kept.size() < REFUSED_LINES_KEPT) kept.push_back({lines, refused_as});
    };
    const std::string q79(79, 'q');
    auto damaged_lines = [&] {
        add("zz plain junk\r\n", "zz plain junk");
        add("\r\n", nullptr);
        add("\r\r zz\r\n", " zz");
        add(" = \t\r\n", nullptr);
        add(std::string("\0junk\r\n", 7), nullptr);
        add("bogus line\r\n", "bogus line");
        add("\talarm_time=20\r\n", "\talarm_time=20"); // outside the block
        add(std::string(300, 'q') + "\r\n", q79.c_str());
        add("#comment\r\n", "#comment");
        add("\tzz junk\r\n", "\tzz junk");
        add("=\r\n", nullptr);
    };
    while (text.size() + 400 < LINE_BLOCK)
        damaged_lines();
    // The key line across the end of the first block.
    const std::string begin = "begin edit\r\n";
    while (text.size() + 2 <= LINE_BLOCK - 5 - begin.size())
        add("z\n", "z");
    if (text.size() < LINE_BLOCK - 5 - begin.size()) add("\n", nullptr);
    add(begin, nullptr);
    add("\tfrequency=151.1234\r\n", nullptr);
    add("end edit;\r\n", nullptr);
    // Plain lines up to and across the end of the second, and a block after.
    while (text.size() + 400 < 2 * LINE_BLOCK)
        damaged_lines();
    while (text.size() < 2 * LINE_BLOCK - 20)
        add("z\n", "z");
    add(std::string(40, 'z') + "\r\n", std::string(40, 'z').c_str());
    for (int i = 0; i < 100; ++i)
        damaged_lines();
    add(begin, nullptr);
    add("\talarm_time=30\r\n", nullptr);
    add("end edit;\r\n", nullptr);
    const int32u block_end = lines;
    while (text.size() < 3 * LINE_BLOCK)
        damaged_lines();
    text += "zz\xFF" + dos("begin edit\n\tfrequency=152.0000\nend edit;\n");
    put("data/damaged.dat", text);

    RECORD_READ read = read_pager_record(record, "damaged");
    EXPECT_EQ(read.file, RECORD_OPENED);
    EXPECT_EQ(read.keys, 2u);
    EXPECT_STREQ(record.frequency, "151.1234");
    EXPECT_STREQ(record.alarm_time, "30");
    EXPECT_EQ(read.block_end, block_end);
    EXPECT_EQ(read.refusals, refusals);
    ASSERT_EQ(read.refused.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(read.refused[i].number, kept[i].number) << i;
        EXPECT_EQ(read.refused[i].text, kept[i].text) << i;
    }
}

// A byte 0xFF or 26 in the middle of a block ends the record there, also
// while plain lines are only being counted: the lines after it are neither
// counted nor read, the line it ends is not taken.
TEST_F(RecordReport, AByte0xFFOr26AmongCountedLinesEndsTheRecord) {
    // Either byte, at places around the vectors the lines are counted in.
    for (char end : {'\xFF', '\x1A'})
        for (int junk = 300; junk < 340; junk += 3) {
            std::string text = dos("begin edit\n\tfrequency=151.1234\nend edit;\n");
            for (int i = 0; i < junk; ++i)
                text += "junk line\n";
            text += std::string("zz") + end;
            for (int i = 0; i < 300; ++i)
                text += "junk line\n";
            text += dos("begin edit\n\tfrequency=152.0000\nend edit;\n");
            put("data/stopped.dat", text);

            RECORD_READ read = read_pager_record(record, "stopped");
            SCOPED_TRACE(testing::Message() << int(end & 0xFF) << " after " << junk);
            EXPECT_EQ(read.file, RECORD_OPENED);
            EXPECT_EQ(read.keys, 1u);
            EXPECT_STREQ(record.frequency, "151.1234");
            EXPECT_EQ(read.refusals, int32u(junk));
            EXPECT_EQ(read.refused.size(), REFUSED_LINES_KEPT);
        }
}

TEST_F(RecordReport, SaveTellsWhetherTheRecordAndItsBackupAreOnDisk) {
    pager_defaults(record);
    RECORD_SAVE first = write_pager_record(record, "unit");
    EXPECT_TRUE(first.saved);
    EXPECT_EQ(first.error, 0);
    EXPECT_FALSE(first.backup_kept); // there was no version before
    EXPECT_EQ(first.backup_error, ENOENT);

    std::strcpy(record.frequency, "151.1234");
    RECORD_SAVE second = write_pager_record(record, "unit");
    EXPECT_TRUE(second.saved);
    EXPECT_TRUE(second.backup_kept);
    EXPECT_EQ(second.backup_error, 0);
    EXPECT_NE(get("data/unit.dat").find("frequency=151.1234"), std::string::npos);
    EXPECT_EQ(get("data/unit.old").find("frequency=151.1234"), std::string::npos);

    // A folder where the backup goes: the save stands, the backup is not made.
    std::filesystem::remove("data/unit.old");
    std::filesystem::create_directories("data/unit.old/inside");
    RECORD_SAVE blocked = write_pager_record(record, "unit");
    EXPECT_TRUE(blocked.saved);
    EXPECT_FALSE(blocked.backup_kept);
    EXPECT_NE(blocked.backup_error, 0);

    // No folder can hold the record: nothing is saved, and why is told.
    std::filesystem::remove_all("data");
    put("data", "a file where the record folder goes");
    RECORD_SAVE failed = write_pager_record(record, "unit");
    EXPECT_FALSE(failed.saved);
    EXPECT_EQ(failed.error, ENOTDIR);

    PRINTER_INFO setup;
    printer_defaults(setup);
    std::strcpy(setup.io_port, "COM2");
    RECORD_SAVE saved = write_printer_record(setup);
    EXPECT_TRUE(saved.saved);
    EXPECT_NE(get("setup.dat").find("io_port=COM2"), std::string::npos);
}

// A record that another program saves while it is being read: what was read
// may be neither version, so the next save of it is told that the file
// changed and leaves the other program's version as it is, whether that
// program wrote the file over or put a new one in its place.
struct CHANGING_RECORD {
    std::function<void()> meanwhile; // what the other program does during the read
    std::string value;
};

void store_changing(READER_STATE *reader, int8u) {
    CHANGING_RECORD &record = *static_cast<CHANGING_RECORD *>(reader->record);
    if (record.meanwhile) std::exchange(record.meanwhile, nullptr)();
    record.value = reader->token_ptr;
}

void print_changing(const void *record, FILE *stream) {
    std::fprintf(stream, "begin edit\n\tvalue=%s\nend edit;\n",
                 static_cast<const CHANGING_RECORD *>(record)->value.c_str());
}

TEST_F(RecordReport, ARecordChangedWhileReadIsToldChangedAtTheNextSave) {
    const TOKEN_ENTRY tokens[] = {{"begin", 0, 0}, {"end", 1, 0}, {"value", 10, 0}};
    const RECORD_KIND kind = {tokens, 3, "edit", store_changing};
    const std::string ours = dos("begin edit\n\tvalue=ours\nend edit;\n");
    const std::string theirs = dos("begin edit\n\tvalue=theirs\n\tmore=lines\nend edit;\n");
    struct CASE {
        const char *name;
        std::function<void()> meanwhile;
    };
    const CASE cases[] = {
        {"left alone", nullptr},
        {"written over", [&] { put("data/x.dat", theirs); }},
        {"replaced",
         [&] {
             put("data/x.new", theirs);
             std::filesystem::rename("data/x.new", "data/x.dat");
         }},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        put("data/x.dat", ours);
        CHANGING_RECORD changing{c.meanwhile, ""};
        RECORD_READ read = read_record("data\\x", kind, &changing);
        EXPECT_EQ(read.file, RECORD_OPENED);
        EXPECT_EQ(changing.value, "ours");
        changing.value = "edited";
        RECORD_SAVE save = save_record("data\\x", print_changing, &changing, &read.stamp);
        if (!c.meanwhile) {
            EXPECT_TRUE(save.saved);
            EXPECT_EQ(get("data/x.dat"), dos("begin edit\n\tvalue=edited\nend edit;\n"));
            continue;
        }
        EXPECT_FALSE(save.saved) << "a save wrote over a record that changed while it was read";
        EXPECT_TRUE(save.changed);
        EXPECT_EQ(save.error, ESTALE);
        EXPECT_EQ(get("data/x.dat"), theirs);
    }
}

// How many bytes this process has read so far, from files or anything else.
long long bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("rchar:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
}

// A record is read through once, a damaged megabyte too, and its stamp is of
// every byte of it: a change in place (the same file, the same size) is told
// at the next save wherever it stands, in what the reading dropped (a long
// line's rest) or never reached (past a byte 26 or 0xFF). Read again, the
// record saves.
TEST_F(RecordReport, ARecordIsReadOnceAndAChangeAnywhereInItIsToldAtTheNextSave) {
    const std::string head = dos("begin edit\n\tfrequency=151.1234\nend edit;\n");
    std::string junk;
    while (junk.size() < (1u << 20))
        junk += "\x01junk\tline [of] a damaged record\r\n";
    struct CASE {
        const char *name;
        std::string bytes;
        std::size_t changed_at;
    };
    const CASE cases[] = {
        {"a megabyte of junk", head + junk, head.size() + junk.size() / 2},
        {"a long line's rest", head + std::string(300, 'x') + "\r\n", head.size() + 200},
        {"past a byte 26", head + "\x1A" + "after the end\r\n", head.size() + 3},
        {"past a byte 0xFF", head + "\xFF" + "after the end\r\n", head.size() + 3},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        put("data/x.dat", c.bytes);
        long long before = bytes_read_so_far();
        long long looking = bytes_read_so_far() - before; // what a look itself reads
        before = bytes_read_so_far();
        RECORD_READ read = read_pager_record(record, "x");
        long long taken = bytes_read_so_far() - before - looking;
        EXPECT_EQ(read.file, RECORD_OPENED);
        EXPECT_STREQ(record.frequency, "151.1234");
        EXPECT_GE(taken, (long long)c.bytes.size());
        EXPECT_LT(taken, 2 * (long long)c.bytes.size()) << "the record was read more than once";
        {
            std::fstream file("data/x.dat", std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(std::streamoff(c.changed_at));
            file.put('#');
        }
        RECORD_SAVE save = write_pager_record(record, "x", &read.stamp);
        EXPECT_FALSE(save.saved) << "a save wrote over a record changed in place";
        EXPECT_TRUE(save.changed);
        EXPECT_EQ(save.error, ESTALE);
        RECORD_READ again = read_pager_record(record, "x");
        EXPECT_TRUE(write_pager_record(record, "x", &again.stamp).saved);
    }
}

} // namespace
