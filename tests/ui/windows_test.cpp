/*
 * Opens, highlights and closes windows on the headless screen and compares cells, colours and
 * cursor with what is expected. show_menu draws a window and keeps what lay under it in the menu's
 * pop_up_buffer; pop_menu puts that back and leaves the pointer null, so stacked windows are
 * closed in the reverse order of opening. The two shell menus are shared by the tests, which is
 * why the fixture closes them after each one. The screen readers take the row first and gotoxy the
 * column first, both counted from 1.
 */
#include "shell/pager.h"
#include "term/conio.h"
#include "term/headless.h"
#include "ui/utils.h"

#include <gtest/gtest.h>

#include <cstring>

// The shell's main menu and splash window.
MENU &menu1 = *MAIN_MENU, &menu2 = *SPLASH_WINDOW;
ELEMENT *const menu1_lines = MAIN_MENU_LINES;

namespace {

// A buffer that is not null marks a window as open. The splash is closed before the main menu
// because it lies on top. Menus local to a test are not known here, so each test must close its
// own.
class Windows : public ::testing::Test {
  protected:
    void SetUp() override { headless_start(); }
    void TearDown() override {
        // Any window a test left open is closed, so the next starts clean.
        for (MENU *m : {&menu2, &menu1})
            if (m->pop_up_buffer) pop_menu(m);
    }
};

std::string repeat(unsigned char c, int n) {
    return std::string(n, char(c));
}

// Titles and help lines start at the window's middle column less half their length, both rounded
// down. Here the middle of 1 and 80 is 40; the title's 46 characters give column 17, and the help
// line's 38 give column 21.
TEST_F(Windows, MainMenuLayout) {
    show_menu(&menu1);
    EXPECT_EQ(screen_text(1, 1, 16), "\xDA" + repeat(0xC4, 15));
    EXPECT_EQ(screen_text(1, 17, 46), "Norvak Programming Software (V1.4) Oct 05 1994");
    EXPECT_EQ(screen_attr(1, 17), 0x0C);
    EXPECT_EQ(screen_text(1, 80, 1), "\xBF");
    EXPECT_EQ(screen_text(2, 4, 4), "Edit");
    EXPECT_EQ(screen_text(2, 11, 5), "Setup");
    EXPECT_EQ(screen_text(2, 71, 4), "Quit");
    // The divider ends in tee pieces that join it to the frame's sides, so the whole row is drawn,
    // not just its inside.
    EXPECT_EQ(screen_row(3), "\xC3" + repeat(0xC4, 78) + "\xB4");
    EXPECT_EQ(screen_text(23, 1, 1), "\xC0");
    EXPECT_EQ(screen_text(23, 80, 1), "\xD9");
    for (int row = 4; row <= 22; ++row) {
        EXPECT_EQ(screen_text(row, 1, 1), "\xB3");
        EXPECT_EQ(screen_text(row, 80, 1), "\xB3");
        EXPECT_EQ(screen_text(row, 2, 78), std::string(78, ' '));
    }
    EXPECT_EQ(screen_text(24, 21, 38), "[F1] Help  [F2] Topic Help  [ESC] Quit");
    EXPECT_EQ(screen_attr(24, 21), 0x0F);
    EXPECT_EQ(screen_text(24, 1, 20), std::string(20, ' '));
}

// Both windows write to row 24. The splash's shorter help line must wipe the longer one under it,
// hence the blanks from column 21, and closing must bring the longer one back.
TEST_F(Windows, SplashOverMainMenuAndBack) {
    show_menu(&menu1);
    SCREEN_STATE before = screen_state();
    show_menu(&menu2);
    EXPECT_EQ(screen_text(6, 21, 1), "\xDA");
    EXPECT_EQ(screen_text(12, 59, 1), "\xD9");
    EXPECT_EQ(screen_text(8, 27, 27), "Norvak Programming Software");
    EXPECT_EQ(screen_attr(8, 27), 0x0C);
    EXPECT_EQ(screen_text(9, 23, 35).size(), 35u);
    EXPECT_EQ(screen_text(24, 30, 20), "Any Key to continue.");
    EXPECT_EQ(screen_text(24, 21, 9), std::string(9, ' '));
    pop_menu(&menu2);
    EXPECT_EQ(menu2.pop_up_buffer, nullptr);
    // Compared cell by cell, so a failure names its row and column.
    for (int row = 1; row <= 24; ++row)
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(screen_state().cells[row - 1][col - 1].ch, before.cells[row - 1][col - 1].ch)
                << row << "," << col;
            ASSERT_EQ(screen_state().cells[row - 1][col - 1].attr,
                      before.cells[row - 1][col - 1].attr);
        }
}

// Each buffer holds what was on screen when its window opened. Closing the inner window must
// therefore give back the main menu, and closing that the text on row 24, which the menu's help
// line had covered.
TEST_F(Windows, StackOfThreeRestoresEveryLayer) {
    clrscr();
    textattr(0x1E);
    gotoxy(5, 24);
    cputs("under everything");
    SCREEN_STATE bottom = screen_state();
    static char label[] = "x";
    static ELEMENT line = {1, 1, 0x0E, label, nullptr};
    // The 1 after the colour asks for the double-line frame; the main menu's is single.
    static MENU inner = {10, 10, 20, 30, 0x0E, 1, "In", 0x0F, &line, 1, nullptr, "inner", nullptr};
    show_menu(&menu1);
    SCREEN_STATE middle = screen_state();
    show_menu(&inner);
    EXPECT_EQ(screen_text(10, 10, 1), "\xC9");
    EXPECT_EQ(screen_text(20, 30, 1), "\xBC");
    EXPECT_EQ(screen_text(15, 10, 1), "\xBA");
    pop_menu(&inner);
    EXPECT_EQ(std::memcmp(screen_state().cells, middle.cells, sizeof middle.cells), 0);
    pop_menu(&menu1);
    EXPECT_EQ(std::memcmp(screen_state().cells, bottom.cells, 24 * sizeof bottom.cells[0]), 0);
}

TEST_F(Windows, FrameStyleOtherThanZeroOrOneDrawsNoneButClearsInterior) {
    textattr(0x07);
    for (int row = 1; row <= 24; ++row) {
        gotoxy(1, row);
        // 79 characters, as one in column 80 would carry the cursor on to the next row.
        cputs(std::string(79, '#').c_str());
    }
    // Frame style 2 draws no frame. The window spans columns 5 to 20 and rows 5 to 9, so its
    // border cells keep their # and only the inside, columns 6 to 19, is blanked.
    static MENU bare = {5, 5, 9, 20, 0x0E, 2, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr};
    show_menu(&bare);
    EXPECT_EQ(screen_text(5, 5, 16), std::string(16, '#'));
    EXPECT_EQ(screen_text(9, 5, 16), std::string(16, '#'));
    EXPECT_EQ(screen_text(7, 5, 1), "#");
    EXPECT_EQ(screen_text(7, 6, 14), std::string(14, ' '));
    EXPECT_EQ(screen_attr(7, 6), 0x0E);
    EXPECT_EQ(screen_text(7, 20, 1), "#");
    // No help line: row 24 is cleared.
    EXPECT_EQ(screen_row(24), std::string(80, ' '));
    pop_menu(&bare);
}

// The middle of columns 17 and 63 is 40, so the five letters of SETUP start at 38. The help line
// is centred on the screen: 74 characters start at 40 less 37, column 3.
TEST_F(Windows, TitleAndHelpLineColumns) {
    static char title[] = "SETUP";
    static MENU setup = {
        2,      17,      20,
        63,     0x0F,    1,
        title,  0x0E,    nullptr,
        0,      nullptr, "[ESC] Exit  [Page Up] Page Back   [Page Down] Page Forward   [HOME] Ho",
        nullptr};
    std::string help74(74, 'h');
    // The menu holds only a pointer, so help74 must live until the window is closed.
    setup.help_line = help74.c_str();
    show_menu(&setup);
    EXPECT_EQ(screen_text(2, 38, 5), "SETUP");
    EXPECT_EQ(screen_attr(2, 38), 0x0E);
    EXPECT_EQ(screen_text(24, 3, 74), help74);
    EXPECT_EQ(screen_text(24, 2, 1), " ");
    pop_menu(&setup);
    // An empty title draws nothing over the frame.
    static MENU empty_title = {3,    3,       6, 13,      0x0F,    0,      "",
                               0x0E, nullptr, 0, nullptr, nullptr, nullptr};
    show_menu(&empty_title);
    EXPECT_EQ(screen_text(3, 3, 11), "\xDA" + repeat(0xC4, 9) + "\xBF");
    pop_menu(&empty_title);
}

// The highlight takes the low three bits of the text colour as background, with black text: 0x0E
// has 6 there and gives 0x60. The bright and blink bits drop out, so 0x0C and 0x8C both give 0x40.
TEST_F(Windows, HighlightAndCursorRule) {
    EXPECT_EQ(highlight_of(0x0F), 0x70);
    EXPECT_EQ(highlight_of(0x0E), 0x60);
    EXPECT_EQ(highlight_of(0x0C), 0x40);
    EXPECT_EQ(highlight_of(0x8C), 0x40);
    static char field[6] = "";
    static char label[] = "Label";
    // Positions count from the window's corner: row 1, column 2 in a window at 5,5 is row 6,
    // column 7 on the screen. The first text is empty, and highlighting it shows the block cursor;
    // highlighting the label hides the cursor.
    static ELEMENT lines[2] = {{1, 2, 0x0E, field, nullptr}, {2, 2, 0x0E, label, nullptr}};
    static MENU form = {5, 5, 10, 40, 0x0F, 0, nullptr, 0, lines, 2, nullptr, nullptr, nullptr};
    show_menu(&form);
    show_line(&form, &lines[1], 1);
    EXPECT_EQ(screen_attr(7, 7), 0x60);
    EXPECT_EQ(screen_state().cursor_shape, NOCURSOR);
    show_line(&form, &lines[1], 0);
    EXPECT_EQ(screen_attr(7, 7), 0x0E);
    show_line(&form, &lines[0], 1);
    EXPECT_EQ(screen_state().cursor_shape, SOLIDCURSOR);
    EXPECT_EQ(screen_state().cursor_col, 7);
    EXPECT_EQ(screen_state().cursor_row, 6);
    pop_menu(&form);
}

// A field may hold any byte read from a pager: each is drawn as its
// character, none rings, moves the cursor or scrolls, and the cursor stands
// after the text, where a Backspace of the field's editor wipes.
TEST_F(Windows, LineBytesAreDrawnAsCharacters) {
    // Eleven bytes, control codes among them, so the text fills columns 3 to 13 and the cursor
    // ends in column 14, which keeps the plain colour.
    static char field[] = "A\aB\bC\nD\rE\x1A\xFF";
    static char last[] = "xyz";
    // The second text ends exactly in column 80, the last of the screen.
    static ELEMENT lines[2] = {{21, 2, 0x0F, field, nullptr}, {20, 77, 0x0F, last, nullptr}};
    static MENU form = {1, 1, 23, 80, 0x0F, 0, nullptr, 0, lines, 2, nullptr, nullptr, nullptr};
    show_menu(&form);
    SCREEN_STATE before = screen_state();
    show_line(&form, &lines[0], 1);
    EXPECT_EQ(screen_text(22, 3, 11), std::string(field));
    EXPECT_EQ(screen_attr(22, 3), 0x70);
    EXPECT_EQ(screen_attr(22, 13), 0x70);
    EXPECT_EQ(screen_attr(22, 14), 0x0F);
    EXPECT_EQ(headless_bells(), 0);
    EXPECT_EQ(screen_state().cursor_row, 22);
    EXPECT_EQ(screen_state().cursor_col, 14);
    // Nothing scrolled or moved: every other row is as it was.
    const SCREEN_STATE &now = screen_state();
    // Rows 1 to 21 here and rows 23 and 24 below; row 22 holds the field itself.
    EXPECT_EQ(std::memcmp(now.cells, before.cells, 21 * sizeof before.cells[0]), 0);
    EXPECT_EQ(std::memcmp(now.cells[22], before.cells[22], 2 * sizeof before.cells[0]), 0);
    // A text that reaches the right edge stops there.
    show_line(&form, &lines[1], 0);
    EXPECT_EQ(screen_text(21, 78, 3), "xyz");
    // The frame in column 1 of the next row is still there, so the text did not wrap.
    EXPECT_EQ(screen_text(22, 1, 1), "\xB3");
    EXPECT_EQ(screen_state().cursor_row, 21);
    pop_menu(&form);
}

// Closing puts back cells only. Cursor place, shape and text colour stay as set while the window
// was open, and the star written afterwards shows that the colour is still in use.
TEST_F(Windows, CloseKeepsCursorShapeAndAttribute) {
    show_menu(&menu1);
    show_menu(&menu2);
    gotoxy(30, 10);
    setcursortype(SOLIDCURSOR);
    textattr(0x1E);
    pop_menu(&menu2);
    EXPECT_EQ(screen_state().cursor_col, 30);
    EXPECT_EQ(screen_state().cursor_row, 10);
    EXPECT_EQ(screen_state().cursor_shape, SOLIDCURSOR);
    putch('*');
    EXPECT_EQ(screen_attr(10, 30), 0x1E);
}

// screen_save(1) keeps the screen and clears it; screen_save(0) brings back the cells and also the
// cursor's place, which the scribbling had moved.
TEST_F(Windows, ScreenSaveRoundTrip) {
    show_menu(&menu1);
    gotoxy(12, 7);
    SCREEN_STATE before = screen_state();
    screen_save(1);
    EXPECT_EQ(screen_row(2), std::string(80, ' '));
    cputs("scribbled over");
    screen_save(0);
    EXPECT_EQ(std::memcmp(screen_state().cells, before.cells, 24 * sizeof before.cells[0]), 0);
    EXPECT_EQ(screen_state().cursor_col, 12);
    EXPECT_EQ(screen_state().cursor_row, 7);
    pop_menu(&menu1);
}

TEST_F(Windows, AfterCloseClearScreenStopsAtRow24) {
    show_menu(&menu1);
    pop_menu(&menu1);
    // Pairs of character and colour, two cells in all. puttext works in screen coordinates, so it
    // reaches row 25 although clrscr stops at row 24.
    const unsigned char mark[4] = {'r', 0x07, '5', 0x07};
    puttext(1, 25, 2, 25, mark);
    clrscr();
    EXPECT_EQ(screen_row(24), std::string(80, ' '));
    EXPECT_EQ(screen_text(25, 1, 2), "r5");
}

// The second opening finds the buffer already set. One close must still leave the pointer null,
// and a further close must be harmless.
TEST_F(Windows, ReopeningAnOpenWindowKeepsOneBuffer) {
    show_menu(&menu2);
    show_menu(&menu2);
    pop_menu(&menu2);
    EXPECT_EQ(menu2.pop_up_buffer, nullptr);
    pop_menu(&menu2); // closing a closed window leaves the screen alone
}

} // namespace
