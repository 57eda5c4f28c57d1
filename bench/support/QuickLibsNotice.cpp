// Linked into every benchmark of a build configured with QUILLHAVEN_QUICK_LIBS, whose libraries
// compile unoptimised: the figures it prints are not the product's, and its output says so.
#include <benchmark/benchmark.h>

namespace {
[[maybe_unused]] const bool noticed = [] {
    benchmark::AddCustomContext("quillhaven_libraries",
                                "unoptimised (QUILLHAVEN_QUICK_LIBS): these figures are not the product's");
    return true;
}();
}
