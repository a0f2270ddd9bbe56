#pragma once
// The drawing library, cairo, loaded only when a label is drawn as a PDF
// page (pdf_label.h): a raw label printer never needs it, nor a start that
// prints nothing. The headers give the types and the prototypes; the
// functions come from the library at that moment, into one table.
#include <cairo-pdf.h>
#include <cairo.h>

#include <string>

// Every function of cairo that a label page uses, by its own name.
#define NORVAK_CAIRO_FUNCTIONS(F)                                                                  \
    F(cairo_create)                                                                                \
    F(cairo_destroy)                                                                               \
    F(cairo_fill)                                                                                  \
    F(cairo_font_extents)                                                                          \
    F(cairo_move_to)                                                                               \
    F(cairo_pdf_surface_create_for_stream)                                                         \
    F(cairo_rectangle)                                                                             \
    F(cairo_select_font_face)                                                                      \
    F(cairo_set_font_size)                                                                         \
    F(cairo_set_source_rgb)                                                                        \
    F(cairo_show_page)                                                                             \
    F(cairo_show_text)                                                                             \
    F(cairo_status)                                                                                \
    F(cairo_status_to_string)                                                                      \
    F(cairo_surface_destroy)                                                                       \
    F(cairo_surface_finish)                                                                        \
    F(cairo_surface_status)                                                                        \
    F(cairo_text_extents)

struct CAIRO_LIBRARY {
#define NORVAK_CAIRO_POINTER(name) decltype(&::name) name = nullptr;
    NORVAK_CAIRO_FUNCTIONS(NORVAK_CAIRO_POINTER)
#undef NORVAK_CAIRO_POINTER
};

// The library's functions: valid once load_cairo_library() has said so,
// and from then on.
extern const CAIRO_LIBRARY &cairo;

// Loads the library the first time, and keeps it: "" when `cairo` holds its
// functions, else why not: "the drawing library libcairo.so.2 cannot be
// loaded: <why>". A failed load is tried again the next time. Safe from any
// thread.
std::string load_cairo_library();

// Tests: the file loaded from now on in place of libcairo.so.2 (null:
// libcairo.so.2 again); the library loaded so far is forgotten.
void set_cairo_library_name_for_tests(const char *name);
