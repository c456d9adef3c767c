// lqlayers <app folder>: prints each include that breaks the layers, and each error of the
// check; exit status 0 only when there are none.
#include "LayerCheck.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: lqlayers <app folder>\n";
        return 2;
    }
    const lqlayers::Result r = lqlayers::Check(argv[1]);
    for (const auto& v : r.violations)
        std::cerr << v << '\n';
    for (const auto& e : r.errors)
        std::cerr << "error: " << e << '\n';
    if (!r.errors.empty())
        return 2;
    return r.violations.empty() ? 0 : 1;
}
