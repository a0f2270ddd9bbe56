// A fuzzer started with relative paths writes its crash inputs and new
// corpus inputs in the folder it was started in, never in the working folder
// of the targets, which goes when the run ends.
#include "tests/support/temp_folder.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

class FuzzStart : public TempFolder {};

struct START_CASE {
    std::vector<std::string> given, taken; // "@" stands for the starting folder
};

TEST_F(FuzzStart, RelativePathsNameTheStartingFolder) {
    const START_CASE cases[] = {
        {{"-artifact_prefix=found/", "corpus"}, {"-artifact_prefix=@/found/", "@/corpus"}},
        {{"-artifact_prefix=crash_", "-runs=10"}, {"-artifact_prefix=@/crash_", "-runs=10"}},
        {{"-artifact_prefix=/kept/", "/corpus"}, {"-artifact_prefix=/kept/", "/corpus"}},
        {{"-artifact_prefix="}, {"-artifact_prefix=@/"}},
        {{"-exact_artifact_path=crash", "-max_len=600"},
         {"-artifact_prefix=@/", "-exact_artifact_path=@/crash", "-max_len=600"}},
        {{"corpus", "-ignore_remaining_args=1", "mine"},
         {"-artifact_prefix=@/", "@/corpus", "-ignore_remaining_args=1", "mine"}},
    };
    std::string start = std::filesystem::current_path().string();
    for (const START_CASE &c : cases) {
        std::vector<std::string> given = {"fuzz_form"};
        given.insert(given.end(), c.given.begin(), c.given.end());
        std::vector<char *> pointers;
        for (std::string &arg : given)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        int argc = int(given.size());
        char **argv = pointers.data();
        LLVMFuzzerInitialize(&argc, &argv);
        std::vector<std::string> taken(argv, argv + argc);
        std::vector<std::string> expected = {"fuzz_form"};
        for (std::string arg : c.taken) {
            if (std::size_t at = arg.find('@'); at != std::string::npos) arg.replace(at, 1, start);
            expected.push_back(arg);
        }
        EXPECT_EQ(taken, expected);
        EXPECT_EQ(argv[argc], nullptr);
    }
}

} // namespace
