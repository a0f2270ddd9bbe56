// Labels drawn as PDF pages, read back as a person would: rendered at a
// label printer's resolution, the bar code scanned, the words placed.
#include "print/cairo_library.h"
#include "print/pdf_label.h"
#include "print/zint_library.h"
#include "tests/support/pdf_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr double WIDTH_MM = 101.6, HEIGHT_MM = 76.2; // 288 x 216 points
constexpr double POINTS_PER_MM = 72.0 / 25.4;

PDF_LABEL label_with(std::vector<std::string> lines, std::string bar_code) {
    PDF_LABEL label;
    label.lines = std::move(lines);
    label.bar_code = std::move(bar_code);
    label.width_mm = WIDTH_MM;
    label.height_mm = HEIGHT_MM;
    return label;
}

const std::vector<std::string> LINES = {
    "Record     hospital",
    "Capcode 1  1234567  A* B  C  D",
    "Capcode 2  1300016  A  B* C  D",
    "Frequency  153.2500 MHz",
    "Baud rate  1200",
    "Logic      NORMAL",
    "Serial     000123",
    "Date       2027-01-02",
};

std::string text_of(const PDF_PAGE_READ &page) {
    std::string text;
    for (const PDF_WORD &w : page.words)
        text += w.text + " ";
    return text;
}

// Capcodes of every length a record holds, leading zeros and the highest
// among them: the scanner reads back exactly the digits given.
TEST(PdfLabel, BarCodeScansAsTheCapcode) {
    for (const char *capcode : {"1234567", "0000008", "2097151", "16", "100"}) {
        SCOPED_TRACE(capcode);
        std::string pdf;
        ASSERT_EQ(pdf_label(label_with(LINES, capcode), pdf), "");
        EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
        PDF_PAGE_READ page = read_pdf_page(pdf);
        ASSERT_EQ(page.problem, "");
        EXPECT_EQ(page.pages, 1);
        EXPECT_NEAR(page.width, 288, 0.5);
        EXPECT_NEAR(page.height, 216, 0.5);
        EXPECT_EQ(page.bar_codes, std::vector<std::string>{capcode});
        std::string text = text_of(page);
        EXPECT_NE(text.find("Record hospital Capcode 1 1234567 A* B C D"), std::string::npos)
            << text;
        EXPECT_NE(text.find("Date 2027-01-02 " + std::string(capcode)), std::string::npos)
            << "the digits stand under the bar code: " << text;
    }
}

// However many lines and however long, every word is on the page, inside
// its margin, and above the bar code, which still scans; a narrow label
// makes the bar code narrower and it still scans.
TEST(PdfLabel, EveryLineFitsAboveTheBarCode) {
    std::vector<std::string> many = LINES;
    for (int i = 3; i <= 6; ++i)
        many.insert(many.begin() + i, "Capcode " + std::to_string(i) + "  1300024  A  B  C  D*");
    many.push_back("Customer   St Elsewhere General Hospital, cardiac and intensive care wards");
    const struct {
        const char *what;
        std::vector<std::string> lines;
        double width_mm, height_mm;
    } cases[] = {
        {"the usual lines", LINES, WIDTH_MM, HEIGHT_MM},
        {"six capcodes and a long line", many, WIDTH_MM, HEIGHT_MM},
        {"a narrow, short label", many, 40, 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PDF_LABEL label = label_with(c.lines, "1234567");
        label.width_mm = c.width_mm;
        label.height_mm = c.height_mm;
        std::string pdf;
        ASSERT_EQ(pdf_label(label, pdf), "");
        PDF_PAGE_READ page = read_pdf_page(pdf);
        ASSERT_EQ(page.problem, "");
        EXPECT_EQ(page.bar_codes, std::vector<std::string>{"1234567"});
        ASSERT_FALSE(page.words.empty());
        const PDF_WORD &digits = page.words.back();
        EXPECT_EQ(digits.text, "1234567");
        double margin = 2 * POINTS_PER_MM; // half the page's own, for the font's side bearings
        double bars_top = digits.y_min - 10 * POINTS_PER_MM;
        for (size_t i = 0; i + 1 < page.words.size(); ++i) {
            const PDF_WORD &w = page.words[i];
            SCOPED_TRACE(w.text);
            EXPECT_GE(w.x_min, margin);
            EXPECT_LE(w.x_max, page.width - margin);
            EXPECT_GE(w.y_min, margin);
            EXPECT_LT(w.y_max, bars_top);
        }
        if (c.lines.size() > LINES.size()) {
            EXPECT_NE(text_of(page).find("Customer St Elsewhere General Hospital, cardiac and "
                                         "intensive care wards"),
                      std::string::npos)
                << text_of(page);
        }
    }
}

// A label without a bar code (no capcode in use) is its lines alone.
TEST(PdfLabel, NoBarCodeWithoutDigits) {
    std::string pdf;
    ASSERT_EQ(pdf_label(label_with({"Record     spare", "Capcodes   none in use"}, ""), pdf), "");
    PDF_PAGE_READ page = read_pdf_page(pdf);
    ASSERT_EQ(page.problem, "");
    EXPECT_TRUE(page.bar_codes.empty());
    EXPECT_EQ(text_of(page), "Record spare Capcodes none in use ");
}

// The drawing and bar code libraries are loaded when a page is drawn. One
// that cannot be loaded, or is not the library the program knows, is the
// label's problem; the next page, once the library is there, is drawn as
// ever.
TEST(PdfLabel, LibraryThatCannotBeLoadedIsTheLabelsProblem) {
    const struct {
        void (*set)(const char *);
        const char *what, *library, *why;
    } cases[] = {
        {set_cairo_library_name_for_tests, "the drawing library", "libcairo-not-here.so.2",
         "cannot open shared object file"},
        {set_cairo_library_name_for_tests, "the drawing library", "libc.so.6",
         "undefined symbol: cairo_"},
        {set_zint_library_name_for_tests, "the bar code library", "libzint-not-here.so",
         "cannot open shared object file"},
        {set_zint_library_name_for_tests, "the bar code library", "libc.so.6",
         "undefined symbol: ZBarcode_"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.library);
        c.set(c.library);
        std::string pdf = "left over";
        std::string problem = pdf_label(label_with(LINES, "1234567"), pdf);
        std::string told = std::string(c.what) + " " + c.library + " cannot be loaded: ";
        EXPECT_EQ(problem.rfind(told, 0), 0u) << problem;
        EXPECT_NE(problem.find(c.why, told.size()), std::string::npos) << problem;
        EXPECT_EQ(pdf, "");
        c.set(nullptr);
        ASSERT_EQ(pdf_label(label_with(LINES, "1234567"), pdf), "");
        EXPECT_EQ(read_pdf_page(pdf).bar_codes, std::vector<std::string>{"1234567"});
    }
}

// Digits that Code 128 cannot carry are refused with the bar code
// library's reason, and no page is made.
TEST(PdfLabel, BarCodeThatCannotBeMadeIsTold) {
    std::string pdf;
    std::string problem = pdf_label(label_with(LINES, std::string(200, '1')), pdf);
    EXPECT_EQ(problem.rfind("the bar code 1111", 0), 0u) << problem;
    EXPECT_NE(problem.find(" cannot be made: "), std::string::npos) << problem;
    EXPECT_EQ(pdf, "");
}

} // namespace
