#pragma once
// Where the running program itself lives, so that it can find the files
// installed with it.
#include <string>

// The folder that holds the program's executable, as an absolute path
// without a trailing separator; empty when it cannot be told.
std::string program_folder();
