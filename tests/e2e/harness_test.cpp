// The terminal harness tried on a small program whose output and key bytes
// are known, so that the program's own tests can trust what it reads back.
#include "tests/e2e/terminal.h"

#include <gtest/gtest.h>

namespace {

class Harness : public ::testing::Test {
  protected:
    Terminal t;
    void TearDown() override {
        if (HasFailure()) std::cerr << t.dump();
        EXPECT_EQ(t.errors(), "");
    }
};

TEST_F(Harness, EveryAttributeReadsBack) {
    ASSERT_TRUE(t.start({E2E_PROBE, "screen"}));
    ASSERT_TRUE(t.wait_text(18, 1, "size 80x24"));
    for (int a = 0; a < 256; ++a)
        ASSERT_EQ(t.attr(a / 16 + 1, a % 16 + 1), a) << "attribute " << a;
    EXPECT_EQ(t.attr(20, 40), 0x07); // never written: default colours
    EXPECT_EQ(t.text(17, 1, 17), "\xDA\xC4\xBF\xB3\xC0\xD9\xC3\xB4\xC9\xCD\xBB\xBA\xC8\xBC\xCC\xB9"
                                 "\xFB");
    EXPECT_EQ(t.utf8(17, 17, 1), "\u221a");
    EXPECT_TRUE(t.alt_screen());
    EXPECT_FALSE(t.cursor_visible());
    EXPECT_EQ(t.cursor_row(), 18);
    EXPECT_EQ(t.cursor_col(), 11);
}

// Keys come out as this terminal sends them in the mode the program chose.
TEST_F(Harness, KeysFollowTheKeyMode) {
    struct {
        const char *key, *normal, *application;
    } cases[] = {
        {"Up", "1b 5b 41", "1b 4f 41"},
        {"Left", "1b 5b 44", "1b 4f 44"},
        {"Home", "1b 5b 48", "1b 4f 48"},
        {"Enter", "0d", "0d"},
        {"Esc", "1b", "1b"},
        {"Tab", "09", "09"},
        {"Shift-Tab", "1b 5b 5a", "1b 5b 5a"},
        {"Backspace", "7f", "7f"},
        {"F1", "1b 4f 50", "1b 4f 50"},
        {"F10", "1b 5b 32 31 7e", "1b 5b 32 31 7e"},
        {"PgDn", "1b 5b 36 7e", "1b 5b 36 7e"},
        {"Delete", "1b 5b 33 7e", "1b 5b 33 7e"},
        {"Alt-1", "1b 31", "1b 31"},
        {"Ctrl-c", "03", "03"},
        {"\u00e9", "c3 a9", "c3 a9"},
    };
    ASSERT_TRUE(t.start({E2E_PROBE, "keys"}));
    ASSERT_TRUE(t.wait_text(1, 1, "ready"));
    for (bool application : {false, true}) {
        if (application) {
            t.key("a");
            ASSERT_TRUE(t.wait_text(2, 1, "application"));
            EXPECT_TRUE(t.application_keys());
        }
        for (const auto &c : cases) {
            // A key that reads the same as the one before is told apart by a
            // marker key in between.
            t.key("x");
            ASSERT_TRUE(t.wait_text(1, 1, "78 ")) << c.key;
            t.key(c.key);
            std::string want = application ? c.application : c.normal;
            EXPECT_TRUE(t.wait_text(1, 1, want + "  ")) << c.key << (application ? " app" : "");
        }
    }
    t.keys("q");
    EXPECT_EQ(t.exit_status(), 0);
    t.key("NoSuchKey");
    EXPECT_EQ(t.take_errors(), "unknown key \"NoSuchKey\"\n");
}

TEST_F(Harness, ResizeReachesTheProgram) {
    ASSERT_TRUE(t.start({E2E_PROBE, "screen"}, "", {}, 100, 30));
    ASSERT_TRUE(t.wait_text(18, 1, "size 100x30"));
    t.resize(70, 20);
    EXPECT_TRUE(t.wait_text(18, 1, "size 70x20"));
    EXPECT_EQ(t.row_text(18).size(), 70u);
}

TEST_F(Harness, EndAndRestoreAreSeen) {
    ASSERT_TRUE(t.start({E2E_PROBE, "screen"}));
    ASSERT_TRUE(t.wait_text(18, 1, "size"));
    EXPECT_FALSE(t.restored());
    t.keys("bb");
    EXPECT_TRUE(t.wait_until([&] { return t.bells() == 2; }));
    t.keys("q");
    EXPECT_EQ(t.exit_status(), 0);
    EXPECT_TRUE(t.restored());
    EXPECT_GT(t.child_max_rss_kb(), 0);

    ASSERT_TRUE(t.start({E2E_PROBE, "screen"}));
    ASSERT_TRUE(t.wait_text(18, 1, "size"));
    t.keys("k");
    EXPECT_EQ(t.exit_status(), 3);
    EXPECT_FALSE(t.restored());
    EXPECT_TRUE(t.alt_screen());

    // Line settings left raw count as not given back.
    ASSERT_TRUE(t.start({"/bin/sh", "-c", "stty raw -echo"}));
    EXPECT_EQ(t.exit_status(), 0);
    EXPECT_FALSE(t.restored());
}

TEST_F(Harness, PlainRunHasNoTerminal) {
    PLAIN_RUN r = run_without_terminal({"/bin/sh", "-c", "test -t 0 || echo none >&2; exit 4"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "none\n");
}

} // namespace
