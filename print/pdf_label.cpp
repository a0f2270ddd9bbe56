#include "print/pdf_label.h"
#include "print/cairo_library.h"
#include "print/zint_library.h"

#include <algorithm>
#include <memory>

namespace {

constexpr double POINTS_PER_MM = 72.0 / 25.4;

// The page: a margin all round that a label printer's edge leaves blank.
constexpr double MARGIN_MM = 4.0;
// Text no larger than this, however few the lines: a label is read at arm's
// length, and a larger one only crowds it.
constexpr double LARGEST_TEXT_PT = 11.0;
// The bar code's narrowest bar (its X), as a scanner reads it at a hand's
// distance and a 203 dot an inch label printer makes it (3 dots); a long
// code on a narrow label is made narrower to fit. The quiet zone each side
// of it is 10 X, its bars 12 mm high, and its digits under it.
constexpr double BAR_MODULE_MM = 0.375;
constexpr int QUIET_MODULES = 10;
constexpr double BAR_HEIGHT_MM = 12.0;
constexpr double DIGITS_PT = 9.0;
constexpr double GAP_MM = 1.5;

const char *const FONT = "monospace";

// One bar of the bar code, in modules from its first bar.
struct BAR {
    double from, width;
};

// The bar code's bars and its width in modules, from zint; "" or why not.
std::string code_128(const std::string &digits, std::vector<BAR> &bars, double &modules) {
    if (std::string why = load_zint_library(); !why.empty()) return why;
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(zint.ZBarcode_Create(),
                                                                 zint.ZBarcode_Delete);
    if (!symbol) return "the bar code " + digits + " cannot be made: no memory";
    symbol->symbology = BARCODE_CODE128;
    symbol->show_hrt = 0; // the digits are drawn with the label's own font
    const auto *data = reinterpret_cast<const unsigned char *>(digits.data());
    int made = zint.ZBarcode_Encode(symbol.get(), data, int(digits.size()));
    if (made < ZINT_ERROR) made = zint.ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (made >= ZINT_ERROR || !symbol->vector || symbol->width <= 0)
        return "the bar code " + digits + " cannot be made: " + symbol->errtxt;
    // The vector's units are zint's own: its bars span the symbol's width
    // in modules, first bar to last, which gives the scale.
    double left = 1e30, right = -1e30;
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next) {
        left = std::min<double>(left, r->x);
        right = std::max<double>(right, r->x + r->width);
    }
    if (right <= left) return "the bar code " + digits + " cannot be made: it has no bars";
    modules = symbol->width;
    double unit = (right - left) / modules;
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
        bars.push_back({(r->x - left) / unit, r->width / unit});
    return "";
}

// Collects the PDF as cairo writes it.
cairo_status_t append(void *pdf, const unsigned char *data, unsigned int length) {
    static_cast<std::string *>(pdf)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The bar code with its digits under it, standing on bottom; gives the top
// of its bars.
double draw_bar_code(cairo_t *cr, const std::vector<BAR> &bars, double modules,
                     const std::string &digits, double width, double bottom) {
    double margin = MARGIN_MM * POINTS_PER_MM;
    double x_dim = BAR_MODULE_MM * POINTS_PER_MM;
    // A long code on a narrow label: narrower bars, quiet zones kept.
    x_dim = std::min(x_dim, (width - 2 * margin) / (modules + 2 * QUIET_MODULES));
    double left = std::max(margin, QUIET_MODULES * x_dim);
    cairo.cairo_set_font_size(cr, DIGITS_PT);
    cairo_font_extents_t font;
    cairo.cairo_font_extents(cr, &font);
    double digits_baseline = bottom - font.descent;
    double bars_bottom = digits_baseline - font.ascent - GAP_MM * POINTS_PER_MM / 2;
    double bars_top = bars_bottom - BAR_HEIGHT_MM * POINTS_PER_MM;
    for (const BAR &bar : bars)
        cairo.cairo_rectangle(cr, left + bar.from * x_dim, bars_top, bar.width * x_dim,
                              bars_bottom - bars_top);
    cairo.cairo_fill(cr);
    cairo_text_extents_t text;
    cairo.cairo_text_extents(cr, digits.c_str(), &text);
    cairo.cairo_move_to(cr, left + (modules * x_dim - text.x_advance) / 2, digits_baseline);
    cairo.cairo_show_text(cr, digits.c_str());
    return bars_top;
}

// The lines from the top, as large as they all fit above bottom.
void draw_lines(cairo_t *cr, const std::vector<std::string> &lines, double width, double bottom) {
    if (lines.empty()) return;
    double margin = MARGIN_MM * POINTS_PER_MM;
    // Text scales with its size: measured at 1 point, then set.
    cairo.cairo_set_font_size(cr, 1.0);
    cairo_font_extents_t font;
    cairo.cairo_font_extents(cr, &font);
    double widest = 0;
    for (const std::string &line : lines) {
        cairo_text_extents_t text;
        cairo.cairo_text_extents(cr, line.c_str(), &text);
        widest = std::max({widest, text.x_advance, text.x_bearing + text.width});
    }
    double size = LARGEST_TEXT_PT;
    if (widest > 0) size = std::min(size, (width - 2 * margin) / widest);
    size = std::min(size, (bottom - margin) / (font.height * double(lines.size())));
    cairo.cairo_set_font_size(cr, size);
    for (size_t i = 0; i < lines.size(); ++i) {
        cairo.cairo_move_to(cr, margin, margin + size * (font.ascent + font.height * double(i)));
        cairo.cairo_show_text(cr, lines[i].c_str());
    }
}

} // namespace

// Under the leak checker of a sanitizer build: the fonts' configuration that
// cairo has fontconfig read for the first label's text is kept for the rest
// of the run (the same few hundred bytes however many labels), which the
// checker would tell as a leak at every exit.
#if defined(__SANITIZE_ADDRESS__)
#define NORVAK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define NORVAK_LEAK_CHECKED 1
#endif
#endif
#ifdef NORVAK_LEAK_CHECKED
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

std::string pdf_label(const PDF_LABEL &label, std::string &pdf) {
    pdf.clear();
    std::vector<BAR> bars;
    double modules = 0;
    if (!label.bar_code.empty())
        if (std::string why = code_128(label.bar_code, bars, modules); !why.empty()) return why;
    if (std::string why = load_cairo_library(); !why.empty()) return why;
    double width = label.width_mm * POINTS_PER_MM, height = label.height_mm * POINTS_PER_MM;
    std::string document;
    cairo_surface_t *page =
        cairo.cairo_pdf_surface_create_for_stream(append, &document, width, height);
    cairo_t *cr = cairo.cairo_create(page);
    cairo.cairo_select_font_face(cr, FONT, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo.cairo_set_source_rgb(cr, 0, 0, 0);
    double bottom = height - MARGIN_MM * POINTS_PER_MM;
    if (!bars.empty())
        bottom = draw_bar_code(cr, bars, modules, label.bar_code, width, bottom) -
                 2 * GAP_MM * POINTS_PER_MM;
    draw_lines(cr, label.lines, width, bottom);
    cairo.cairo_show_page(cr);
    cairo_status_t drawn = cairo.cairo_status(cr);
    cairo.cairo_destroy(cr);
    // The PDF is whole only once the page's surface is finished.
    cairo.cairo_surface_finish(page);
    if (drawn == CAIRO_STATUS_SUCCESS) drawn = cairo.cairo_surface_status(page);
    cairo.cairo_surface_destroy(page);
    if (drawn != CAIRO_STATUS_SUCCESS)
        return std::string("the label's page cannot be drawn: ") +
               cairo.cairo_status_to_string(drawn);
    pdf = std::move(document);
    return "";
}
