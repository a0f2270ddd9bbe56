// `norvak read u` on the built-in programmer (NORVAK_COM1=sim:FILE), killed
// at random moments around its saves (about where it was last found to
// save): the kept read in data/reads and the record data/u.dat, whose pager
// gets a new security code for every read, so that each read is a version of
// its own. After each kill it tells whether the record is one version whole,
// begins the next save of the record (which clears away what the killed one
// left) and checks that the version before the record's is the backup.
// Prints the figures and judges none of them; exits 1 when a read never ran
// to its end, which leaves nothing to measure. Usage:
//   read_kill_bench [kills, default 500 | --quick, 16 for the suite's smoke test] [program]
#include "files/dosfile.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string get(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct FIGURES {
    int kills = 0;
    int before_files = 0;    // killed before it changed any file
    int amid_files = 0;      // killed while files were changing
    int after_files = 0;     // killed after the record was saved
    int mixed = 0;           // a record that is no version whole
    int missing = 0;         // no record until the next save
    int lost = 0;            // the version before is neither record nor backup after the next save
    int record_left = 0;     // kills that left files beside the record
    int record_stayed = 0;   // files beside the record after the next save began
    int reads_left_most = 0; // temporary files of kept reads in data/reads at most
    int reads_left_end = 0;  // and after a last read that ran to its end
    int reads_not_whole = 0; // kept reads that are not 128 bytes
    int failed = 0;          // reads meant to run to their end that did not
    void add(const FIGURES &o) {
        kills += o.kills, before_files += o.before_files, amid_files += o.amid_files;
        after_files += o.after_files, mixed += o.mixed, missing += o.missing, lost += o.lost;
        record_left += o.record_left, record_stayed += o.record_stayed;
        reads_left_most = std::max(reads_left_most, o.reads_left_most);
        reads_left_end += o.reads_left_end, reads_not_whole += o.reads_not_whole;
        failed += o.failed;
    }
};

// The program's saves share the process's list of open saves.
std::mutex saves;

class WORKER {
  public:
    WORKER(const fs::path &folder, const char *program, unsigned first_draw)
        : folder(folder), program(program), random(first_draw) {
        fs::create_directories(folder / "data");
    }

    void run(int kills) {
        // A first read that runs to its end gives the pager's image and the
        // record's text, a second one how long a read over a record takes.
        double took = read_to_end();
        fs::path kept;
        for (const auto &entry : fs::directory_iterator(folder / "data" / "reads"))
            kept = entry.path();
        image = get(kept);
        text = get(folder / "data" / "u.dat");
        code_at = text.find("security_code=");
        if (took < 0 || image.size() != 128 || code_at == std::string::npos) {
            ++figures.failed;
            return;
        }
        code_at += 14;
        versions.push_back(version(next_code++));
        took = read_to_end();
        if (took < 0) {
            ++figures.failed;
            return;
        }
        for (int i = 0; i < kills; ++i)
            kill_one(took);
        versions.push_back(version(next_code++));
        if (read_to_end() < 0) ++figures.failed;
        figures.reads_left_end = count_read_temps();
    }

    FIGURES figures;

  private:
    // The pager holds security code n, and the record's text for it. The
    // first read has the simulator's own pager.
    std::string version(int n) {
        if (image.size() != 128) return std::string();
        image[100] = char((n >> 16) & 0x01);
        image[101] = char((n >> 8) & 0xFF);
        image[102] = char(n & 0xFF);
        put(folder / "pager.img", image);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%05d", n);
        std::string t = text;
        t.replace(code_at, text.find('\r', code_at) - code_at, digits);
        return t;
    }

    pid_t start() {
        std::string dir = folder.string();
        pid_t child = fork();
        if (child == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            setenv("NORVAK_COM1", "sim:pager.img", 1);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl(program, program, "read", "u", (char *)nullptr);
            _exit(127);
        }
        return child;
    }

    // Seconds a read took, or -1 when it failed.
    double read_to_end() {
        auto started = Clock::now();
        int status = 0;
        waitpid(start(), &status, 0);
        double took = std::chrono::duration<double>(Clock::now() - started).count();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
    }

    int count_read_temps() {
        int temps = 0;
        auto ends = [](const std::string &name, const std::string &end) {
            return name.size() >= end.size() &&
                   name.compare(name.size() - end.size(), end.size(), end) == 0;
        };
        for (const auto &entry : fs::directory_iterator(folder / "data" / "reads")) {
            std::string name = entry.path().filename().string();
            // Beside a kept read, the record it was saved over: no leftover.
            if (ends(name, "-u.dat")) continue;
            if (!ends(name, ".img"))
                ++temps;
            else if (fs::file_size(entry.path()) != 128)
                ++figures.reads_not_whole;
        }
        return temps;
    }

    std::vector<std::string> record_leftovers() {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder / "data")) {
            std::string name = entry.path().filename().string();
            if (name != "u.dat" && name != "u.old" && name != "reads") names.push_back(name);
        }
        return names;
    }

    // Its index in versions, or -1 for no version whole.
    int version_of(const std::string &t) {
        auto found = std::find(versions.begin(), versions.end(), t);
        return found == versions.end() ? -1 : int(found - versions.begin());
    }

    void kill_one(double took) {
        std::string before = get(folder / "data" / "u.dat");
        std::string reads_before;
        for (const auto &entry : fs::directory_iterator(folder / "data" / "reads"))
            reads_before += entry.path().filename().string() + " ";
        versions.push_back(version(next_code++));
        int old_index = version_of(before), new_index = int(versions.size()) - 1;
        // Its files change in about the last 15 ms of a read; the moments
        // follow where they were found to change.
        double at = took + offset + std::uniform_real_distribution<double>(-0.012, 0.004)(random);
        auto started = Clock::now();
        pid_t child = start();
        std::this_thread::sleep_until(started + std::chrono::duration<double>(at));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ++figures.kills;

        bool has_record = fs::exists(folder / "data" / "u.dat");
        int now = has_record ? version_of(get(folder / "data" / "u.dat")) : -1;
        std::string reads_now;
        for (const auto &entry : fs::directory_iterator(folder / "data" / "reads"))
            reads_now += entry.path().filename().string() + " ";
        bool left = !record_leftovers().empty();
        if (!has_record)
            ++figures.missing;
        else if (now < 0)
            ++figures.mixed;
        if (left) ++figures.record_left;
        if (now == new_index && !left) {
            ++figures.after_files;
            offset -= 0.002;
        } else if (now == old_index && !left && reads_now == reads_before) {
            ++figures.before_files;
            offset += 0.002;
        } else {
            ++figures.amid_files;
        }
        figures.reads_left_most = std::max(figures.reads_left_most, count_read_temps());

        // The next save of the record, begun and given up.
        {
            std::lock_guard<std::mutex> hold(saves);
            std::string record = (folder / "data" / "u.dat").string();
            std::string backup = (folder / "data" / "u.old").string();
            if (FILE *f = dos_fopen_replace(record.c_str(), backup.c_str(), "w")) std::fclose(f);
        }
        now = version_of(get(folder / "data" / "u.dat"));
        int kept = version_of(get(folder / "data" / "u.old"));
        // The backup holds the version before the record's: the record's
        // own predecessor in this run (the first read had none).
        if (now < 0 || (now == new_index && kept != old_index) ||
            (now == old_index && now > 0 && kept != backup_of_old))
            ++figures.lost;
        if (now == new_index) backup_of_old = old_index;
        figures.record_stayed += int(record_leftovers().size());
    }

    fs::path folder;
    const char *program;
    std::mt19937 random;
    std::string image, text;
    size_t code_at = 0;
    std::vector<std::string> versions;
    int backup_of_old = -1; // the backup's version while the record holds versions[...]
    int next_code = 10000;
    double offset = -0.010; // from the end of a whole read, seconds
};

} // namespace

int main(int argc, char **argv) {
    bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    int kills = quick ? 16 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const char *program = argc > 2 ? argv[2] : NORVAK_PROGRAM;
    int workers = std::min(8, std::max(1, int(std::thread::hardware_concurrency()) / 2));
    std::string tmpl = (fs::temp_directory_path() / "norvak-kills-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    fs::path top = tmpl;

    std::vector<WORKER *> crew;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        crew.push_back(new WORKER(top / ("w" + std::to_string(w)), program, 1994u + unsigned(w)));
        int share = kills / workers + (w < kills % workers ? 1 : 0);
        threads.emplace_back([worker = crew.back(), share] { worker->run(share); });
    }
    FIGURES all;
    for (int w = 0; w < workers; ++w) {
        threads[size_t(w)].join();
        all.add(crew[size_t(w)]->figures);
        delete crew[size_t(w)];
    }
    fs::remove_all(top);

    std::printf("norvak read killed at random moments near its end, %d times (%d at once)\n",
                all.kills, workers);
    std::printf("  killed before its files changed:   %5d\n", all.before_files);
    std::printf("  killed while they changed:         %5d\n", all.amid_files);
    std::printf("  killed after the record was saved: %5d\n", all.after_files);
    std::printf("record data/u.dat\n");
    std::printf("  not one version whole:             %5d\n", all.mixed);
    std::printf("  missing until the next save:       %5d\n", all.missing);
    std::printf("  version before lost:               %5d\n", all.lost);
    std::printf("  kills that left files beside it:   %5d\n", all.record_left);
    std::printf("  files beside it after the next:    %5d\n", all.record_stayed);
    std::printf("kept reads data/reads\n");
    std::printf("  temporary files at most at once:   %5d (each worker's folder)\n",
                all.reads_left_most);
    std::printf("  temporary files after a last read: %5d\n", all.reads_left_end);
    std::printf("  kept reads not 128 bytes:          %5d\n", all.reads_not_whole);
    return all.failed ? 1 : 0;
}
