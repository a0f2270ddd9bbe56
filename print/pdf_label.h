#pragma once
// A label drawn as one PDF page of the label's size, for a printer that a
// driver of the printing service drives (it takes pages, not a label
// printer's commands): lines of text from the top, and a Code 128 bar code
// with its digits under them. What the label says is its caller's.
#include <string>
#include <vector>

struct PDF_LABEL {
    std::vector<std::string> lines; // printable ASCII, top to bottom
    std::string bar_code;           // the digits the bar code carries; empty for none
    double width_mm = 0, height_mm = 0;
};

// The label as a PDF file's bytes: "" with them in pdf, else why not, in
// plain words for the operator ("the drawing library libcairo.so.2 cannot be
// loaded: <why>", "the bar code library ... cannot be loaded: <why>", "the
// bar code 12x4 cannot be made: <zint's reason>"). The text is set as large
// as the page lets every line fit, up to a size read at arm's length. The
// drawing library is loaded at the first label, the bar code library at the
// first label with a bar code. Safe from any thread.
std::string pdf_label(const PDF_LABEL &label, std::string &pdf);
