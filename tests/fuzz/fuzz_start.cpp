// The targets that save records work in a folder of their own (fuzz_folder),
// the current directory while an input runs, removed when the run ends.
// libFuzzer takes the paths it is given as they are and writes a crash input
// while the input runs, so a relative -artifact_prefix (and its default,
// "./") would put the crash input in that folder, and it would go with it; a
// relative corpus folder would get its new inputs there too. Before libFuzzer
// reads its flags, every relative path among them is made absolute against
// the folder the fuzzer was started in, and a run given no artifact prefix
// gets that folder as its prefix.
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The flags whose value is a path that libFuzzer reads or writes during the
// run, after the first input has changed the current directory.
const std::string PATH_FLAGS[] = {
    "-artifact_prefix=", "-exact_artifact_path=", "-features_dir=", "-merge_control_file="};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // libFuzzer keeps the pointers for the whole run.
    static std::vector<std::string> args;
    static std::vector<char *> pointers;
    std::filesystem::path start = std::filesystem::current_path();
    auto absolute = [&start](const std::string &path) {
        if (path.empty()) return start.string() + "/";
        return path[0] == '/' ? path : (start / path).string();
    };
    args.assign(*argv, *argv + *argc);
    bool prefix_given = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string &arg = args[i];
        // What follows is the target's own.
        if (arg == "-ignore_remaining_args=1") break;
        if (!arg.empty() && arg[0] != '-') {
            arg = absolute(arg); // a corpus folder or an input to run
            continue;
        }
        for (const std::string &flag : PATH_FLAGS)
            if (arg.compare(0, flag.size(), flag) == 0) {
                if (flag == PATH_FLAGS[0]) prefix_given = true;
                arg = flag + absolute(arg.substr(flag.size()));
            }
    }
    if (!prefix_given) args.insert(args.begin() + 1, PATH_FLAGS[0] + start.string() + "/");
    pointers.clear();
    for (std::string &arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = int(args.size());
    *argv = pointers.data();
    return 0;
}
