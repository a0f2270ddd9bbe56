// The printing service's library, libcups and the 28 libraries it brings, is
// not part of the program's start: it is loaded only when a label goes to a
// print queue.
#include "tests/e2e/norvak_screen.h"

#include <fstream>
#include <string>

namespace {

class Libraries : public NorvakScreen {};

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Neither among the libraries the program is linked with, whichever way
// they come, nor in the program as it runs at its splash.
TEST_F(Libraries, TheProgramStartsWithoutThePrintingServicesLibrary) {
    PLAIN_RUN needed = run_without_terminal({"/usr/bin/ldd", NORVAK_PROGRAM});
    ASSERT_EQ(needed.status, 0) << needed.err;
    EXPECT_TRUE(has(needed.out, "libncursesw")) << needed.out;
    EXPECT_FALSE(has(needed.out, "libcups")) << needed.out;

    ASSERT_TRUE(start());
    ASSERT_TRUE(wait_text(24, 30, "Any Key to continue."));
    std::ifstream maps("/proc/" + std::to_string(pid()) + "/maps");
    std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(has(mapped, "libncursesw")) << mapped;
    EXPECT_FALSE(has(mapped, "libcups")) << mapped;
}

} // namespace
