// Properties of the codecs and the whole-record conversion over random images
// and random records, checked against the byte map of the image.
#include "image/convert.h"
#include "image/vem.h"
#include "records/pager_info.h"
#include "records/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using IMAGE = std::array<int8u, 128>;

// Takes a copy, so an image kept for comparison does not change when later codecs write to the
// global one. The array type also brings == for whole images.
IMAGE current_image() {
    IMAGE image;
    std::memcpy(image.data(), data, sizeof data);
    return image;
}

// Replaces all 128 bytes, so nothing of the previous step or run remains in the image the codecs
// work on.
void set_image(const IMAGE &image) {
    std::memcpy(data, image.data(), sizeof data);
}

// One row of the byte map: the bits a codec pair owns, the field it reads and
// writes, how a random record fills that field, and the form in which the
// image gives the field back.
struct ROW {
    // Used in failure messages; the rows repeated for several capcodes or messages carry their
    // number in it.
    std::string name;
    // Pairs of byte and mask. A number or text owns whole bytes with mask 0xFF, a flag a single
    // bit, and the tests derive from these pairs what a codec may change.
    std::vector<std::pair<int, int8u>> bits;
    bool converted;                            // run by the whole-record conversion
    std::function<char *(PAGER_INFO &)> field; // none for the three flags without a member
    std::size_t width;                         // bytes the image side may write
    // The two codecs are bound to the global image and, where needed, to their capcode or message
    // number, so the tests can run every row through the same two calls.
    std::function<void(const char *)> to_data;
    std::function<void(char *)> from_data;
    std::function<void(char *, std::mt19937 &)> fill;
    // Turns a field, in place, into what storing it and reading it back must give. It is a second
    // statement of the codec's rule, so a rule changed in the codec has to be changed here too.
    std::function<void(char *)> normalize;
};

std::vector<std::pair<int, int8u>> whole_bytes(int first, int count) {
    std::vector<std::pair<int, int8u>> bits;
    for (int i = 0; i < count; ++i)
        bits.push_back({first + i, 0xFF});
    return bits;
}

// A text of random bytes and length, terminated within the field.
void random_text(char *field, std::size_t width, std::mt19937 &random) {
    // At most width - 1, which leaves room for the terminator even for the longest text.
    std::size_t length = random() % width;
    // The characters run from 1 to 255. A zero among them would end the text early.
    for (std::size_t i = 0; i < length; ++i)
        field[i] = char(1 + random() % 255);
    // Bytes behind the terminator keep what they held, so a random record still carries random
    // bytes there.
    field[length] = 0;
}

// A decimal number of any size and sign, or now and then no number at all.
void random_number(char *field, std::size_t width, std::mt19937 &random) {
    // The cases are arbitrary text, up to five digits, any signed 32-bit number, and a padded
    // number below 2^21. A number too long for the field is cut by snprintf: the text may lose
    // digits but stays terminated.
    switch (random() % 4) {
    case 0: random_text(field, width, random); break;
    case 1: std::snprintf(field, width, "%ld", long(random() % 100000)); break;
    case 2: std::snprintf(field, width, "%ld", long(int32(random()))); break;
    default: std::snprintf(field, width, "%07ld", long(random() % 2097152)); break;
    }
}

// Builds the row of a number kept in three bytes. The mask tells how many low bits survive
// storing: 0x1FFFF for the 17 of a security code, 0x1FFFFF for the 21 of a capcode.
ROW number_row(std::string name, int first, bool converted,
               std::function<char *(PAGER_INFO &)> field, std::size_t width,
               std::function<void(const char *)> to_data, std::function<void(char *)> from_data,
               const char *format, int32u bits_kept) {
    return {name,
            whole_bytes(first, 3),
            converted,
            field,
            width,
            to_data,
            from_data,
            [width](char *text, std::mt19937 &random) { random_number(text, width, random); },
            [width, format, bits_kept](char *text) {
                // The conversion to unsigned gives negative numbers their low bits: "-1" becomes
                // 131071 under the mask 0x1FFFF. Text that is no number goes through get_decimal()
                // as well, so its result decides the expected value.
                int32u value = int32u(get_decimal(text)) & bits_kept;
                // Read back as every stored field: NUL after the text.
                char number[32];
                // Formatted into a buffer of its own, since the field is cleared in the next step
                // before the digits are copied in.
                std::snprintf(number, sizeof number, format, long(value));
                std::memset(text, 0, width);
                std::strncpy(text, number, width - 1);
            }};
}

// Builds the row of a text copied byte for byte. The field has one byte more than the image holds,
// for the terminator, and normalizing does nothing because every byte comes back as it was.
ROW message_row(std::string name, int first, int length, std::function<char *(PAGER_INFO &)> field,
                std::function<void(const char *)> to_data, std::function<void(char *)> from_data) {
    std::size_t width = std::size_t(length) + 1;
    return {name,
            whole_bytes(first, length),
            true,
            field,
            width,
            to_data,
            from_data,
            [width](char *text, std::mt19937 &random) {
                // Any bytes, also behind the terminator.
                for (std::size_t i = 0; i + 1 < width; ++i)
                    text[i] = char(random());
                // In about half of the records a NUL falls at a random place with random bytes
                // behind it. Those bytes must survive the round trip as well.
                if (random() % 2) text[random() % width] = 0;
                text[width - 1] = 0;
            },
            [](char *) {}};
}

// A codec of one setting on the form's image.
template <void (*codec)(const char *, int8u *)> void to_image(const char *text) {
    codec(text, data);
}
template <void (*codec)(char *, const int8u *)> void from_image(char *text) {
    codec(text, data);
}

// Builds the row of a single bit with two texts. Its random fields hold either text exactly or
// arbitrary characters, which by the codecs' rule count as the set text.
ROW flag_row(std::string name, int byte, int8u mask, bool converted,
             std::function<char *(PAGER_INFO &)> field, std::size_t width, const char *clear_text,
             const char *set_text, std::function<void(const char *)> to_data,
             std::function<void(char *)> from_data) {
    return {name,
            {{byte, mask}},
            converted,
            field,
            width,
            to_data,
            from_data,
            [=](char *text, std::mt19937 &random) {
                switch (random() % 3) {
                case 0: std::snprintf(text, width, "%s", clear_text); break;
                case 1: std::snprintf(text, width, "%s", set_text); break;
                default: random_text(text, width, random); break;
                }
            },
            [=](char *text) {
                // The comparison has to come before snprintf overwrites the text. Only the text
                // and its NUL are then written: "OFF" in a field of five leaves the fifth byte
                // alone, and the round trip expects the codec to do the same.
                bool clear = std::strcmp(text, clear_text) == 0;
                std::snprintf(text, width, "%s", clear ? clear_text : set_text);
            }};
}

// Lists the codec pairs with the image bits they own. A new codec needs a row here, otherwise the
// test of the conversion finds its bits missing from the owned ones or has no check that it keeps
// to its field.
std::vector<ROW> byte_map() {
    std::vector<ROW> rows;
    rows.push_back(number_row(
        "security_code", 100, true, [](PAGER_INFO &p) { return p.security_code; },
        sizeof(PAGER_INFO::security_code), [](const char *t) { security_code_to_data(t); },
        [](char *t) { data_to_security_code(t); }, "%05ld", 0x1FFFF));
    // The loop counter is captured by value in each lambda. A reference would dangle once the loop
    // is over, while the rows are used much later.
    for (int8u k = 0; k < 6; ++k)
        rows.push_back(number_row(
            "capcode " + std::to_string(k), 3 * k, true,
            [k](PAGER_INFO &p) { return p.capcode_info[k].capcode; }, 8,
            [k](const char *t) { capcode_to_data(k, t); }, [k](char *t) { data_to_capcode(k, t); },
            "%07ld", 0x1FFFFF));
    // The messages take bytes 24 to 59 and the user messages 60 to 99, so they end where the
    // security code begins.
    for (int8u m = 0; m < 3; ++m)
        rows.push_back(message_row(
            "message " + std::to_string(m), 24 + 12 * m, 12,
            [m](PAGER_INFO &p) { return p.message[m]; },
            [m](const char *t) { message_to_data(m, t); },
            [m](char *t) { data_to_message(m, t); }));
    for (int8u m = 0; m < 5; ++m)
        rows.push_back(message_row(
            "user_message " + std::to_string(m), 60 + 8 * m, 8,
            [m](PAGER_INFO &p) { return p.user_message[m]; },
            [m](const char *t) { user_message_to_data(m, t); },
            [m](char *t) { data_to_user_message(m, t); }));
    // Written out in full because it fits none of the builders: it owns four bits, and its width
    // is 1 since the read writes the symbol without a terminator.
    rows.push_back({"user_msg_code",
                    {{112, 0xF0}},
                    true,
                    [](PAGER_INFO &p) { return p.user_msg_code; },
                    1,
                    [](const char *t) { user_msg_code_to_data(t); },
                    [](char *t) { data_to_user_msg_code(t); },
                    [](char *text, std::mt19937 &random) {
                        const char *alphabet = "0123456789*U -)(";
                        // Three times in four a valid symbol, otherwise any byte, which may also
                        // be NUL and so give an empty text.
                        text[0] = random() % 4 ? alphabet[random() % 16] : char(random());
                        text[1] = 0;
                    },
                    [](char *text) {
                        const char *alphabet = "0123456789*U -)(";
                        // The test for NUL must come first: strchr() also finds the terminator of
                        // the alphabet, so an empty text would otherwise count as a valid symbol
                        // and not become "0".
                        if (!text[0] || !std::strchr(alphabet, text[0])) text[0] = '0';
                    }});

    // Turns a pointer to a member into the accessor a ROW needs. The parameter is generic because
    // members of different lengths have different array types; the returned array decays to a
    // pointer into the given record.
    auto member = [](auto pointer) {
        return std::function<char *(PAGER_INFO &)>([pointer](PAGER_INFO &p) { return p.*pointer; });
    };
    rows.push_back(flag_row("out_of_range", 113, 0x80, true, member(&PAGER_INFO::out_of_range), 5,
                            "OFF", "ON ", to_image<out_of_range_to_data>,
                            from_image<data_to_out_of_range>));
    rows.push_back(flag_row("baud_rate", 113, 0x40, true, member(&PAGER_INFO::baud_rate), 5, "1200",
                            "2400", to_image<baud_rate_to_data>, from_image<data_to_baud_rate>));
    rows.push_back(flag_row("pocsag_logic", 113, 0x20, true, member(&PAGER_INFO::pocsag_logic), 9,
                            "NORMAL  ", "INVERTED", to_image<pocsag_logic_to_data>,
                            from_image<data_to_pocsag_logic>));
    rows.push_back(
        flag_row("error_indicator", 113, 0x10, true, member(&PAGER_INFO::error_indicator), 4, "OFF",
                 "ON ", to_image<error_indicator_to_data>, from_image<data_to_error_indicator>));
    // Owned by a codec but not run by the whole-record conversion, hence false. The bit must pass
    // through a conversion unchanged, and the member keeps its text.
    rows.push_back(flag_row("time_select", 113, 0x08, false, member(&PAGER_INFO::time_select), 3,
                            "20", "30", to_image<time_select_to_data>,
                            from_image<data_to_time_select>));
    rows.push_back(flag_row("two_bit_error", 113, 0x04, false, member(&PAGER_INFO::two_bit_error),
                            8, "DISABLE", "ENABLE ", to_image<two_bit_error_to_data>,
                            from_image<data_to_two_bit_error>));
    rows.push_back(flag_row("number_of_beep", 113, 0x02, true, member(&PAGER_INFO::number_of_beep),
                            7, "TEST  ", "NORMAL", to_image<number_of_beep_to_data>,
                            from_image<data_to_number_of_beep>));
    rows.push_back(flag_row("auto_hyphen", 112, 0x08, false, member(&PAGER_INFO::auto_hyphen), 4,
                            "OFF", "ON ", to_image<auto_hyphen_to_data>,
                            from_image<data_to_auto_hyphen>));
    rows.push_back(flag_row("alarm_time", 112, 0x04, true, member(&PAGER_INFO::alarm_time), 3, "20",
                            "10", to_image<alarm_time_to_data>, from_image<data_to_alarm_time>));
    // Set by every conversion to the image; no record member holds it.
    rows.push_back(flag_row("tev_select", 112, 0x02, true, nullptr, 6, "CHINA", "TEV  ",
                            to_image<tev_select_to_data>, from_image<data_to_tev_select>));
    rows.push_back(flag_row("eeprom_bit", 112, 0x01, false, nullptr, 12, "AVAILABLE  ",
                            "UNAVAILABLE", to_image<eeprom_bit_to_data>,
                            from_image<data_to_eeprom_bit>));
    rows.push_back(flag_row("service_terminate", 115, 0x04, false, nullptr, 4, "OFF", "ON ",
                            to_image<service_terminate_to_data>,
                            from_image<data_to_service_terminate>));

    using TO = void (*)(int8u, const char *, int8u *);
    using FROM = void (*)(int8u, char *, const int8u *);
    // The four function flags of a capcode differ only in member, mask and codecs, so this small
    // table replaces four near-identical blocks per capcode.
    struct CAPCODE_FLAG {
        const char *name;
        char (CAPCODE_INFO::*member)[4];
        int8u mask;
        TO to;
        FROM from;
    };
    const CAPCODE_FLAG functions[] = {
        {"capcode_a", &CAPCODE_INFO::capcode_a, 0x40, capcode_a_to_data, data_to_capcode_a},
        {"capcode_b", &CAPCODE_INFO::capcode_b, 0x20, capcode_b_to_data, data_to_capcode_b},
        {"capcode_c", &CAPCODE_INFO::capcode_c, 0x10, capcode_c_to_data, data_to_capcode_c},
        {"capcode_d", &CAPCODE_INFO::capcode_d, 0x08, capcode_d_to_data, data_to_capcode_d},
    };
    for (int8u k = 0; k < 6; ++k) {
        std::string which = " " + std::to_string(k);
        rows.push_back(flag_row(
            "capcode_on" + which, 117 + 2 * k, 0x80, true,
            [k](PAGER_INFO &p) { return p.capcode_info[k].capcode_on; }, 2, " ", "\xFB",
            [k](const char *t) { capcode_on_to_data(k, t); },
            [k](char *t) { data_to_capcode_on(k, t); }));
        // The table entry is copied into the lambdas, since the table is local to this function
        // and gone when the rows are used.
        for (const CAPCODE_FLAG &f : functions)
            rows.push_back(flag_row(
                f.name + which, 117 + 2 * k, f.mask, true,
                [k, f](PAGER_INFO &p) { return p.capcode_info[k].*f.member; }, 4, "OFF", "ON ",
                [k, f](const char *t) { f.to(k, t, data); },
                [k, f](char *t) { f.from(k, t, data); }));
    }
    return rows;
}

// The bits of the image that the given rows own, byte by byte.
IMAGE owned_bits(const std::vector<ROW> &rows, bool converted_only) {
    IMAGE owned{};
    for (const ROW &row : rows)
        if (row.converted || !converted_only)
            for (auto [byte, mask] : row.bits)
                owned[byte] |= mask;
    return owned;
}

// Which bytes of PAGER_INFO a row's field covers.
std::vector<bool> field_bytes(const ROW &row, std::size_t width) {
    std::vector<bool> covered(sizeof(PAGER_INFO), false);
    PAGER_INFO probe;
    std::size_t offset = std::size_t(row.field(probe) - reinterpret_cast<char *>(&probe));
    for (std::size_t i = 0; i < width; ++i)
        covered[offset + i] = true;
    return covered;
}

class ByteMap : public ::testing::Test {
  protected:
    // GoogleTest creates a new fixture for each test, so every test starts with its own rows and
    // with the generator at the same seed. A failure repeats with the same run number, whichever
    // other tests run.
    std::vector<ROW> rows = byte_map();
    std::mt19937 random{20240611};

    IMAGE random_image() {
        IMAGE image;
        for (auto &b : image)
            b = int8u(random());
        return image;
    }

    // Every member random bytes, every converted field a text as a record
    // file or a pager read can leave it.
    PAGER_INFO random_record() {
        PAGER_INFO info;
        // The raw bytes come first because the fields are filled only as far as their terminator.
        // Random bytes remain behind it, and in members without a row, where a stray write would
        // show.
        auto *bytes = reinterpret_cast<unsigned char *>(&info);
        for (std::size_t i = 0; i < sizeof info; ++i)
            bytes[i] = int8u(random());
        for (const ROW &row : rows)
            if (row.field) row.fill(row.field(info), random);
        return info;
    }
};

TEST_F(ByteMap, NoTwoCodecsShareABit) {
    IMAGE owned{};
    for (const ROW &row : rows)
        for (auto [byte, mask] : row.bits) {
            // Checked before the bits are added, so the row reported is the second one to claim
            // the bit.
            EXPECT_EQ(owned[byte] & mask, 0) << row.name << " byte " << byte;
            owned[byte] |= mask;
        }
}

TEST_F(ByteMap, EveryCodecKeepsToItsOwnBitsAndField) {
    for (int run = 0; run < 200; ++run) {
        IMAGE image = random_image();
        PAGER_INFO record = random_record();
        for (const ROW &row : rows) {
            SCOPED_TRACE(row.name + ", run " + std::to_string(run));
            // The bits this one row may change, gathered by byte for the comparison below.
            IMAGE mine{};
            for (auto [byte, mask] : row.bits)
                mine[byte] |= mask;

            set_image(image);
            pager_info = record;
            // Holds the text for the flags without a member. The widest of them takes 12 bytes.
            char outside[16];
            if (!row.field) row.fill(outside, random);
            const char *text = row.field ? row.field(pager_info) : outside;
            row.to_data(text);
            IMAGE after = current_image();
            // The exclusive or marks the changed bits. Those outside the row's own must be zero: a
            // flag with mask 0x40 that turns 0x80 into 0xC0 passes, one that turns it into 0xC1
            // does not.
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ((after[i] ^ image[i]) & ~mine[i], 0) << "byte " << i;
            // The text lay inside the record, so this shows that storing it changed neither the
            // field nor anything around it.
            ASSERT_EQ(std::memcmp(&pager_info, &record, sizeof record), 0);

            // The store above changed the image, so it is put back before the read side is tried
            // on the same random bytes.
            set_image(image);
            if (row.field) {
                row.from_data(row.field(pager_info));
                // The symbol of user_msg_code has width 1 and is written without a terminator, so
                // there is none to look for in its case.
                if (row.width > 1) {
                    ASSERT_NE(std::memchr(row.field(pager_info), 0, row.width), nullptr);
                }
                std::vector<bool> covered = field_bytes(row, row.width);
                auto *now = reinterpret_cast<unsigned char *>(&pager_info);
                auto *was = reinterpret_cast<unsigned char *>(&record);
                // Bytes outside the field must be exactly those of the original record, which
                // includes the random ones in members that no row fills.
                for (std::size_t i = 0; i < sizeof record; ++i)
                    if (!covered[i]) {
                        ASSERT_EQ(now[i], was[i]) << "record byte " << i;
                    }
            } else {
                char field[32];
                std::memset(field, 'x', sizeof field);
                row.from_data(field);
                ASSERT_NE(std::memchr(field, 0, row.width), nullptr);
                for (std::size_t i = row.width; i < sizeof field; ++i)
                    ASSERT_EQ(field[i], 'x');
            }
            // Reading must leave the image as it was, even the bits the codec owns.
            ASSERT_EQ(current_image(), image);
        }
    }
}

TEST_F(ByteMap, ConversionToTheImageKeepsEveryBitNoCodecOwns) {
    // Only the converted rows count here. Bits whose codec is left out of the conversion belong to
    // those that must survive it.
    IMAGE owned = owned_bits(rows, true);
    // The bytes and bits that travel unchanged from one pager read to the
    // next programming, as the byte map names them.
    IMAGE kept{};
    for (int byte : {18,  19,  20,  21,  22,  23,  103, 104, 105, 106, 107, 108,
                     109, 110, 111, 114, 115, 116, 118, 120, 122, 124, 126})
        kept[byte] = 0xFF;
    // 0x0D is time_select (0x08), two_bit_error (0x04) and the bit without a codec (0x01). In byte
    // 112 below, 0x09 is auto_hyphen (0x08) and eeprom_bit (0x01).
    kept[113] = 0x0D;
    kept[112] = 0x09;
    for (int byte = 117; byte < 128; byte += 2)
        kept[byte] = 0x07;
    // Compares the list written by hand with the rows. A codec added, removed or moved in only one
    // of the two places fails here, before any conversion runs.
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(kept[i], int8u(~owned[i])) << "byte " << i;

    for (int run = 0; run < 500; ++run) {
        IMAGE image = random_image();
        PAGER_INFO record = random_record();
        set_image(image);
        pager_info = record;
        pager_info_to_data();
        IMAGE after = current_image();
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(after[i] & kept[i], image[i] & kept[i]) << "byte " << i << ", run " << run;
        // The conversion sets this bit whatever the image held before, though no member of the
        // record asks for it.
        ASSERT_EQ(after[112] & 0x02, 0x02);
        ASSERT_EQ(std::memcmp(&pager_info, &record, sizeof record), 0);
    }
}

TEST_F(ByteMap, RecordToImageAndBackGivesTheRecordInItsReadForm) {
    for (int run = 0; run < 500; ++run) {
        PAGER_INFO record = random_record();
        // Starts as a full copy, so members that are not converted are expected to keep their
        // random bytes. Only the converted fields are then brought into their read form.
        PAGER_INFO expected = record;
        for (const ROW &row : rows)
            if (row.field && row.converted) row.normalize(row.field(expected));

        // The image beforehand is random, so the record that comes back must not depend on what
        // was in it.
        set_image(random_image());
        pager_info = record;
        pager_info_to_data();
        data_to_pager_info();
        ASSERT_EQ(std::memcmp(&pager_info, &expected, sizeof expected), 0) << "run " << run;

        // A record already in that form comes back unchanged.
        pager_info_to_data();
        data_to_pager_info();
        ASSERT_EQ(std::memcmp(&pager_info, &expected, sizeof expected), 0) << "run " << run;
    }
}

// A pager read and programmed straight back gets its own image again, but
// for the bits the conversion always writes the same way.
TEST_F(ByteMap, ImageToRecordAndBackKeepsThePagersBytes) {
    for (int run = 0; run < 500; ++run) {
        IMAGE image = random_image();
        set_image(image);
        // The read starts from a record full of other values, so a converted member that it failed
        // to fill would put wrong bytes into the image.
        pager_info = random_record();
        data_to_pager_info();
        pager_info_to_data();
        IMAGE expected = image;
        for (int k = 0; k < 6; ++k)
            expected[3 * k + 2] &= 0x1F;
        // The read takes all 24 bits of the security code but the store keeps 17, so 0x80E3CC
        // comes back as 0x00E3CC.
        expected[100] &= 0x01;
        expected[112] |= 0x02;
        ASSERT_EQ(current_image(), expected) << "run " << run;
    }
}

TEST_F(ByteMap, TheTevBitReadFromAPagerChangesNoMember) {
    for (int run = 0; run < 100; ++run) {
        IMAGE image = random_image();
        PAGER_INFO record = random_record();
        image[112] |= 0x02;
        set_image(image);
        pager_info = record;
        data_to_pager_info();
        // The result with the bit set is kept, then the same record and image are set up again
        // with only that bit cleared. Any difference between the two results can come only from
        // the bit.
        PAGER_INFO with_bit = pager_info;
        image[112] &= int8u(~0x02);
        set_image(image);
        pager_info = record;
        data_to_pager_info();
        ASSERT_EQ(std::memcmp(&pager_info, &with_bit, sizeof with_bit), 0);
    }
}

TEST(WholeRecord, AllZeroImageReadsAsTheUnreadPager) {
    std::memset(data, 0, sizeof data);
    // Clearing the record first gives the members not set below a known content, independent of
    // the tests that ran before.
    std::memset(&pager_info, 0, sizeof pager_info);
    std::strcpy(pager_info.frequency, "151.1234");
    // These texts are the opposite of what zero bits would read as ("20", "DISABLE" and "OFF"), so
    // a conversion that touched the members would change them.
    std::strcpy(pager_info.time_select, "30");
    std::strcpy(pager_info.two_bit_error, "ENABLE ");
    std::strcpy(pager_info.auto_hyphen, "ON ");
    data_to_pager_info();

    const PAGER_INFO &p = pager_info;
    EXPECT_STREQ(p.security_code, "00000");
    for (const auto &message : p.message)
        EXPECT_STREQ(message, "");
    for (const auto &message : p.user_message)
        EXPECT_STREQ(message, "");
    for (const CAPCODE_INFO &c : p.capcode_info) {
        EXPECT_STREQ(c.capcode, "0000000");
        EXPECT_STREQ(c.capcode_on, " ");
        EXPECT_STREQ(c.capcode_a, "OFF");
        EXPECT_STREQ(c.capcode_b, "OFF");
        EXPECT_STREQ(c.capcode_c, "OFF");
        EXPECT_STREQ(c.capcode_d, "OFF");
    }
    EXPECT_STREQ(p.out_of_range, "OFF");
    EXPECT_STREQ(p.error_indicator, "OFF");
    EXPECT_STREQ(p.baud_rate, "1200");
    EXPECT_STREQ(p.number_of_beep, "TEST  ");
    EXPECT_STREQ(p.pocsag_logic, "NORMAL  ");
    EXPECT_STREQ(p.alarm_time, "20");
    EXPECT_STREQ(p.user_msg_code, "0");
    // Members without a place in the image are left alone.
    EXPECT_STREQ(p.frequency, "151.1234");
    EXPECT_STREQ(p.time_select, "30");
    EXPECT_STREQ(p.two_bit_error, "ENABLE ");
    EXPECT_STREQ(p.auto_hyphen, "ON ");
}

} // namespace

// Records and images of their own: two configurations converted side by side
// leave the form's record and image as they were.
TEST(WholeRecord, AnyRecordIntoAnyImageAndBack) {
    // A fill that neither record would produce throughout, so a conversion that went to the global
    // image in place of its argument is noticed at the end.
    std::memset(data, 0x33, sizeof data);
    std::memset(&pager_info, 0, sizeof pager_info);
    PAGER_INFO first, second;
    std::memset(&first, 0, sizeof first);
    std::memset(&second, 0, sizeof second);
    std::strcpy(first.security_code, "12345");
    std::strcpy(first.capcode_info[0].capcode, "1234567");
    std::strcpy(second.security_code, "54321");
    std::strcpy(second.capcode_info[0].capcode, "0000008");
    int8u one[128] = {}, two[128] = {};
    // The overloads with arguments take the record and the image to work on. Both conversions
    // finish before any check, so state shared between them would show in the first result.
    pager_info_to_data(first, one);
    pager_info_to_data(second, two);
    // 1234567 starts with the byte 0x69 and 8 puts 0x02 into the third byte. The last bytes of the
    // security codes are 0x39 and 0x31, so the two images cannot be mistaken for each other.
    EXPECT_EQ(one[0], 0x69);
    EXPECT_EQ(two[2], 0x02);
    EXPECT_EQ(one[102], 12345 & 0xFF);
    EXPECT_EQ(two[102], 54321 & 0xFF);

    PAGER_INFO back;
    std::memset(&back, 0, sizeof back);
    data_to_pager_info(one, back);
    EXPECT_STREQ(back.security_code, "12345");
    EXPECT_STREQ(back.capcode_info[0].capcode, "1234567");
    for (int8u b : data)
        EXPECT_EQ(b, 0x33);
    // The global record was cleared at the start and must still hold an empty security code,
    // although two others were converted.
    EXPECT_EQ(pager_info.security_code[0], 0);
}
