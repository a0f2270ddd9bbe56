/*
 * Checks DOS-style file calls against the host's disk: text-mode translation, lookup of names in
 * any letter case, listing by ending, and replacing a file in two steps. Most tests lay down exact
 * bytes with put, go through a dos_ call, then compare the outcome with get or listing, which show
 * what is really stored. A replacement runs from dos_fopen_replace through ordinary stdio writes
 * to dos_commit, or to fclose when it is to be dropped.
 */
#include "files/dosfile.h"
#include "tests/support/temp_folder.h"

#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

class DosFile : public TempFolder {};

std::string read_all(FILE *f) {
    std::string out;
    // c is an int so that a byte 0xFF stays distinct from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;)
        out += char(c);
    return out;
}

TEST_F(DosFile, TextModeReadDropsCarriageReturnsAndStopsAtByte26) {
    // The blank after \x1A ends the hex escape; without it the a and f of "after" would be taken
    // as further digits. Both carriage returns of "two\r\r\n" must go, not just the one next to
    // the line feed.
    put("t.txt", std::string("one\r\ntwo\r\r\nthree\x1A after\r\n", 25));
    FILE *f = dos_fopen("t.txt", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "one\ntwo\nthree");
    std::fclose(f);

    f = dos_fopen("t.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), std::string("one\r\ntwo\r\r\nthree\x1A after\r\n", 25));
    std::fclose(f);
}

TEST_F(DosFile, TextModeWriteTurnsLineFeedsIntoCarriageReturnLineFeed) {
    FILE *f = dos_fopen("t.txt", "w");
    ASSERT_NE(f, nullptr);
    // More than one buffer of line feeds, so the translation crosses chunks.
    std::string lines(3000, '\n');
    std::fputs("a\nb", f);
    std::fputs(lines.c_str(), f);
    // Buffered text may reach the disk as late as the close, so a failed write can first show in
    // this result.
    EXPECT_EQ(std::fclose(f), 0);
    std::string expected = "a\r\nb";
    for (int i = 0; i < 3000; ++i)
        expected += "\r\n";
    EXPECT_EQ(get("t.txt"), expected);

    f = dos_fopen("b.bin", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("a\nb\r\n", f);
    std::fclose(f);
    EXPECT_EQ(get("b.bin"), "a\nb\r\n");

    f = dos_fopen("t.txt", "a");
    ASSERT_NE(f, nullptr);
    std::fputs("z\n", f);
    std::fclose(f);
    // Appending translates the new text alone: the line ends already stored must not gain a second
    // carriage return.
    EXPECT_EQ(get("t.txt"), expected + "z\r\n");
}

TEST_F(DosFile, NamesAreFoundWhateverTheirLetterCase) {
    put("DATA/DEFAULT.DAT", "dos\r\n");
    FILE *f = dos_fopen("data\\default.dat", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "dos\n");
    std::fclose(f);
    EXPECT_EQ(dos_host_path("data\\default.dat"), "DATA/DEFAULT.DAT");
    EXPECT_EQ(dos_host_path(".\\Data/Default.Dat"), "./DATA/DEFAULT.DAT");
    // A new file keeps the name as given, inside the folder's real name.
    EXPECT_EQ(dos_host_path("data\\new.dat"), "DATA/new.dat");
    // Once a folder is not found, the rest of the path stays as given apart from its slashes, even
    // though a DATA exists elsewhere.
    EXPECT_EQ(dos_host_path("none\\DATA\\x"), "none/DATA/x");

    // The exact name wins over another letter case.
    put("DATA/default.dat", "exact");
    EXPECT_EQ(dos_host_path("data\\default.dat"), "DATA/default.dat");

    EXPECT_EQ(dos_mkdir("data"), -1); // there already, as DATA
    EXPECT_EQ(dos_mkdir("help"), 0);
    EXPECT_EQ(listing("."), "DATA help");
}

// A folder's records, as the file-name prompt lists them: files only, the
// ending in any letter case and cut off, in the order of a DOS listing.
TEST_F(DosFile, NamesEndingListsTheFilesOfAFolder) {
    // UNIT1.dat and unit1.dat are two files, which takes a host file system that tells letter case
    // apart. The bare ".dat" has no name left once its ending is cut, so it is not listed.
    for (const char *name : {"unit10.dat", "Unit2.DAT", "unit1.dat", "alpha.Dat", "UNIT1.dat",
                             ".dat", "notes.txt", "x.dat.old", "x.datt"})
        put(std::string("Data/") + name, "");
    std::filesystem::create_directory("Data/folder.dat");
    std::filesystem::create_symlink("unit1.dat", "Data/link.dat");
    std::filesystem::create_symlink("folder.dat", "Data/linked_folder.dat");
    // Letter case does not decide the order unless names are otherwise equal, as with UNIT1 and
    // unit1. Digits compare as characters, so unit10 comes before Unit2.
    const std::vector<std::string> want = {"alpha", "link", "UNIT1", "unit1", "unit10", "Unit2"};
    EXPECT_EQ(dos_names_ending("data", ".dat"), want);
    EXPECT_EQ(dos_names_ending("DATA\\", ".DAT"), want);
    EXPECT_EQ(dos_names_ending("data", ".txt"), std::vector<std::string>{"notes"});
    EXPECT_TRUE(dos_names_ending("data\\none", ".dat").empty());
    EXPECT_TRUE(dos_names_ending("data\\unit1.dat", ".dat").empty()); // a file, no folder
}

TEST_F(DosFile, MissingFilesAndFoldersDoNotOpen) {
    std::filesystem::create_directory("folder.dat");
    EXPECT_EQ(dos_fopen("missing.dat", "r"), nullptr);
    EXPECT_EQ(dos_fopen("folder.dat", "r"), nullptr);
    EXPECT_EQ(dos_fopen("nowhere\\x.dat", "w"), nullptr);
}

TEST_F(DosFile, ReplacingTouchesNothingUntilCommitted) {
    put("n.dat", "old");
    put("n.old", "older");
    FILE *f = dos_fopen_replace("N.DAT", "N.OLD", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("new\n", f);
    // The flush pushes the text out of the stream's buffer, so an unchanged n.dat proves that it
    // went elsewhere and is not merely still in memory.
    std::fflush(f);
    EXPECT_EQ(get("n.dat"), "old");
    EXPECT_EQ(get("n.old"), "older");
    EXPECT_EQ(dos_commit(f), DOS_COMMIT_REPLACED);
    EXPECT_EQ(get("n.dat"), "new\r\n");
    EXPECT_EQ(get("n.old"), "old");
    // No working file may remain beside the two names after the commit.
    EXPECT_EQ(listing("."), "n.dat n.old");

    // A stream closed without commit is thrown away.
    f = dos_fopen_replace("n.dat", "n.old", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("dropped\n", f);
    std::fclose(f);
    EXPECT_EQ(get("n.dat"), "new\r\n");
    EXPECT_EQ(get("n.old"), "old");
    EXPECT_EQ(listing("."), "n.dat n.old");

    // Without a present file there is no earlier version: a stale backup goes.
    f = dos_fopen_replace("m.dat", "n.old", "w");
    ASSERT_NE(f, nullptr);
    // Nothing was written, yet the commit still creates m.dat, empty.
    EXPECT_EQ(dos_commit(f), DOS_COMMIT_NEW);
    EXPECT_EQ(get("m.dat"), "");
    EXPECT_EQ(listing("."), "m.dat n.dat");
}

TEST_F(DosFile, NewFilesGetTheUsualPermissions) {
    // A fixed mask makes the result independent of the caller's: 0666 without 022 is 0644. A file
    // left with the 0600 that mkstemp gives would fail here.
    mode_t mask = umask(022);
    FILE *f = dos_fopen_replace("p.dat", "p.old", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_commit(f), DOS_COMMIT_NEW);
    umask(mask);
    auto perms = std::filesystem::status("p.dat").permissions();
    EXPECT_EQ(perms, std::filesystem::perms(0644));
}

} // namespace
