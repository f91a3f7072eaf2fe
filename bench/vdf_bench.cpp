// Reading Steam's registry.vdf at its worst: text full of '[' that never close (each would
// have been searched for its ']' to the end of the file), beside a large file of the ordinary
// kind, at 1, 2 and 4 MB. Linear reading doubles its time with the size. Goals, for the file of
// unclosed brackets: 4 MB read in at most 3x the time of 2 MB (linear is 2x, a search to the
// end for each bracket 4x), and within 500 ms, a wait at start a player would still take for
// the program's own (the file is read off the UI thread: bench_files); exits 1 when missed.
//
//   bench_vdf

#include "platform/registry_vdf.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr double GROWTH_GOAL = 3.0;
constexpr double WAIT_GOAL_MS = 500.0;

double seconds_to_read(const std::string& text) {
    const auto start = std::chrono::steady_clock::now();
    const auto found = duskpine::platform::vdf::read_current_user(
        text, "Software\\Valve\\Steam\\Apps\\10", "Installed");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("   (%s)", found ? found->c_str() : "not found");
    return took.count();
}

std::string unclosed(std::size_t size) {
    std::string text = "\"Registry\" { \"HKCU\" { \"Software\" { \"Valve\" { \"Steam\" { "
                       "\"Apps\" { \"10\" { \"Installed\" \"1\"";
    while (text.size() < size)
        text += " [c \"v\"";
    return text + " } } } } } } }";
}

std::string ordinary(std::size_t size) {
    std::string text =
        "\"Registry\"\n{\n\t\"HKCU\"\n\t{\n\t\t\"Software\"\n\t\t{\n\t\t\t\"Valve\"\n"
        "\t\t\t{\n\t\t\t\t\"Steam\"\n\t\t\t\t{\n\t\t\t\t\t\"Apps\"\n\t\t\t\t\t{\n";
    for (int app = 20; text.size() < size; ++app)
        text += "\t\t\t\t\t\t\"" + std::to_string(app) +
                "\"\n\t\t\t\t\t\t{\n\t\t\t\t\t\t\t\"installed\"\t\t\"0\" [$LINUX]\n"
                "\t\t\t\t\t\t\t\"Name\"\t\t\"Some game\"\n\t\t\t\t\t\t}\n";
    return text + "\t\t\t\t\t\t\"10\" { \"Installed\" \"1\" }\n\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n"
                  "\t\t}\n\t}\n}\n";
}

} // namespace

int main() {
    double two_mb_ms = 0;
    double four_mb_ms = 0;
    for (const std::size_t mb : {1u, 2u, 4u}) {
        const std::size_t size = mb * 1000 * 1000;
        std::printf("%zu MB unclosed '[':", mb);
        const double a = seconds_to_read(unclosed(size));
        std::printf(" %8.1f ms\n%zu MB ordinary:       ", a * 1000, mb);
        const double b = seconds_to_read(ordinary(size));
        std::printf(" %8.1f ms\n", b * 1000);
        (mb == 2 ? two_mb_ms : four_mb_ms) = a * 1000;
    }
    const double growth = four_mb_ms / two_mb_ms;
    const bool met = growth <= GROWTH_GOAL && four_mb_ms <= WAIT_GOAL_MS;
    std::printf("unclosed '[': 4 MB in %.2fx the time of 2 MB (goal <= %.1fx), %.1f ms (goal <= "
                "%.0f ms)  %s\n",
                growth, GROWTH_GOAL, four_mb_ms, WAIT_GOAL_MS, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
