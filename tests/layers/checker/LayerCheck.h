// The include layers of app/: each folder sees only itself and the folders below it, the page
// folders see none of each other, and the main window's header is seen only by its own
// folder and the program.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace lqlayers {

struct Result {
    std::vector<std::string> violations;  // "<file>:<line>: <folder>/ includes <target> (<folder>/)"
    std::vector<std::string> errors;      // the check itself could not run as it must
    bool ok() const { return violations.empty() && errors.empty(); }
};

// Checks every source file under appRoot (.h, .hpp, .cpp, .cc, .c, .inl, at any depth).
// Every include, quoted or in angle brackets, is resolved against the including file's
// folder, then against appRoot; one that lands in a folder of appRoot is held to the rules,
// any other (Qt, the C++ library, rtuwire) is outside them. A missing folder, a folder of
// appRoot without a rule, a folder without sources, and a file that cannot be read are errors.
Result Check(const std::filesystem::path& appRoot);

}  // namespace lqlayers
