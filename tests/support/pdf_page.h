#pragma once
// A label's PDF page read back with the tools a person would use: poppler's
// pdftoppm renders it as a scanner would see it, zbar's zbarimg reads its
// bar codes off that picture, pdfinfo tells its size and pdftotext its words
// and where they stand. Each tool gets a time-out of its own.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct PDF_WORD {
    std::string text;
    double x_min = 0, y_min = 0, x_max = 0, y_max = 0; // points, from the top left
};

struct PDF_PAGE_READ {
    std::string problem;                // why the page could not be read; empty when it was
    std::vector<std::string> bar_codes; // as the scanner reads them, "1234567"
    double width = 0, height = 0;       // points
    int pages = 0;
    std::vector<PDF_WORD> words;
};

namespace pdf_page_detail {

// What command prints on its standard output, its status in status; a tool
// that hangs is ended after 30 s.
inline std::string tool_output(const std::string &command, int &status) {
    std::string output;
    FILE *pipe = popen(("timeout 30 " + command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char piece[4096];
    for (size_t n; (n = fread(piece, 1, sizeof piece, pipe)) > 0;)
        output.append(piece, n);
    int ended = pclose(pipe);
    status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    return output;
}

// Whether a program of that name is on the PATH.
inline bool on_path(const std::string &program) {
    const char *path = getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

inline std::string quoted(const std::filesystem::path &path) {
    return "'" + path.string() + "'";
}

} // namespace pdf_page_detail

inline PDF_PAGE_READ read_pdf_page(const std::string &pdf) {
    using namespace pdf_page_detail;
    PDF_PAGE_READ read;
    for (const char *tool : {"pdftoppm", "pdfinfo", "pdftotext", "zbarimg"}) {
        if (!on_path(tool)) {
            read.problem = std::string(tool) + " is not installed: the label page tests need " +
                           "poppler-utils and zbar-tools (scripts/deps.sh test installs them)";
            return read;
        }
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "norvak-pdf.XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        read.problem = "no temporary folder";
        return read;
    }
    std::filesystem::path folder = pattern, file = folder / "label.pdf";
    std::ofstream(file, std::ios::binary) << pdf;
    int status = 0;
    std::string info = tool_output("pdfinfo " + quoted(file), status);
    std::smatch m;
    if (status != 0 || !std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))"))) {
        read.problem = "pdfinfo cannot read the page (status " + std::to_string(status) + ")";
    } else {
        read.pages = std::stoi(m[1]);
        if (std::regex_search(info, m, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"))) {
            read.width = std::stod(m[1]);
            read.height = std::stod(m[2]);
        }
        // 300 dots an inch, in grey, as a label printer of that resolution
        // would print it.
        tool_output("pdftoppm -r 300 -gray -png -singlefile " + quoted(file) + " " +
                        quoted(folder / "label"),
                    status);
        if (status != 0) read.problem = "pdftoppm cannot render the page";
    }
    if (read.problem.empty()) {
        // zbarimg's status 4: it read no bar code.
        std::istringstream codes(
            tool_output("zbarimg -q --raw " + quoted(folder / "label.png"), status));
        if (status != 0 && status != 4) read.problem = "zbarimg failed";
        for (std::string line; std::getline(codes, line);)
            if (!line.empty()) read.bar_codes.push_back(line);
        std::string boxes = tool_output("pdftotext -bbox " + quoted(file) + " -", status);
        std::regex word(
            R"xx(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)xx");
        for (std::sregex_iterator i(boxes.begin(), boxes.end(), word), end; i != end; ++i)
            read.words.push_back({(*i)[5], std::stod((*i)[1]), std::stod((*i)[2]),
                                  std::stod((*i)[3]), std::stod((*i)[4])});
        // In reading order: line by line from the top (the words of a line
        // stand on one baseline), each from the left.
        std::sort(read.words.begin(), read.words.end(), [](const PDF_WORD &a, const PDF_WORD &b) {
            long line_a = std::lround(a.y_max * 10), line_b = std::lround(b.y_max * 10);
            return line_a != line_b ? line_a < line_b : a.x_min < b.x_min;
        });
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return read;
}
