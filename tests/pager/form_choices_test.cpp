// A record file whose setting holds none of its field's choices, loaded on
// the form: F6 and F7 tell the field and its value with the tone and send
// nothing, F7 moves nothing; a choice made on the field programs it.
#include "form_fixture.h"

namespace {

bool shown_at(int row, const std::string &text) {
    return screen_text(row, 18, int(text.size())) == text;
}

TEST_F(Form, SettingOutsideItsChoicesIsNeverProgrammed) {
    put_record("odd", "\tsecurity_code=58316\n\tpocsag_logic=normal\n");
    const std::string saved = dat("odd");
    std::size_t tones_before = 0;
    auto refused = [&](const std::string &keys) {
        return STEP{keys, [&] {
                        EXPECT_TRUE(shown_at(6, "POCSAG LOGIC Not A Choice !")) << screen_row(6);
                        EXPECT_TRUE(shown_at(7, "It Holds [normal  ]")) << screen_row(7);
                        EXPECT_EQ(tones(), tones_before + 1);
                        EXPECT_TRUE(pager().heard.empty());
                        EXPECT_FALSE(pager().written);
                    }};
    };
    const std::string F7 = pc_ext(0x41);
    play({{pc::F3 + "odd\r",
           [&] {
               EXPECT_EQ(field(50), "normal  ");
               EXPECT_EQ(MY_PAGER, 1);
               tones_before = tones();
           }},
          refused(pc::F6),
          {" ", [&] { tones_before = tones(); }}, // the key closes the message
          refused(F7),
          {" ",
           [&] {
               // Nothing moved, nothing was saved.
               EXPECT_EQ(field(10), "0000008");
               EXPECT_EQ(dat("odd"), saved);
               EXPECT_FALSE(exists("data/odd.run"));
               EXPECT_EQ(screen_row(24).find("Pager programmed"), std::string::npos);
           }},
          // A choice made on the field: the pager gets what it says.
          {to_field(50) + " " + pc::F6, [&] {
               EXPECT_EQ(field(50), "NORMAL  ");
               EXPECT_TRUE(pager().written);
               EXPECT_EQ(pager().memory[113] & 0x20, 0); // logic normal
               EXPECT_NE(dat("odd").find("\tpocsag_logic=NORMAL  \r\n"), std::string::npos);
               EXPECT_NE(screen_row(24).find("Pager programmed"), std::string::npos);
           }}});
}

// A capcode's part is told by its row and column.
TEST_F(Form, CapcodePartOutsideItsChoicesIsToldByRowAndColumn) {
    put_record("odd", "\tsecurity_code=58316\n\tcapcode[2]=[0000008][ ][OFF][on ]\n");
    load_record("odd");
    play({{pc::F6, [&] {
               EXPECT_TRUE(shown_at(6, "CAPCODE 3 B Not A Choice !")) << screen_row(6);
               EXPECT_TRUE(shown_at(7, "It Holds [on ]")) << screen_row(7);
               EXPECT_TRUE(pager().heard.empty());
           }}});
}

} // namespace
