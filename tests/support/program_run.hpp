// Runs a program to its end with a given input, environment as the test process has it: its
// standard output, standard error and exit code.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pos::test {

struct ProgramRun {
    std::string out, err;
    int exit_code = -1;  // -1 when it did not exit normally
};

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::string& stdin_text = "");

}  // namespace pos::test
