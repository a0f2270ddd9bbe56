// A window whose save buffer cannot be had: it is drawn, nothing is saved
// into memory that is not there, and closing it leaves the screen alone.
// The allocator is wrapped at link time so it can be made to fail.
#include "shell/pager.h"
#include "term/conio.h"
#include "term/headless.h"
#include "ui/utils.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

extern "C" void *__real_malloc(std::size_t size);
static bool refuse_memory = false;
extern "C" void *__wrap_malloc(std::size_t size) {
    return refuse_memory ? nullptr : __real_malloc(size);
}

MENU &menu1 = *MAIN_MENU, &menu2 = *SPLASH_WINDOW;

namespace {

TEST(NoMemory, WindowIsDrawnButNothingIsSaved) {
    headless_start();
    show_menu(&menu1);
    refuse_memory = true;
    show_menu(&menu2);
    refuse_memory = false;
    EXPECT_EQ(menu2.pop_up_buffer, nullptr);
    EXPECT_EQ(screen_text(8, 27, 27), "Norvak Programming Software");
    SCREEN_STATE drawn = screen_state();
    pop_menu(&menu2);
    EXPECT_EQ(std::memcmp(screen_state().cells, drawn.cells, sizeof drawn.cells), 0);
    pop_menu(&menu1);
    EXPECT_EQ(menu1.pop_up_buffer, nullptr);
}

} // namespace
