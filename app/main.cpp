// backstreets: the game in a window, or headless for tests, bots, replays and benchmarks.

#include <exception>
#include <iostream>

#include "app/app_main.h"
#include "app/heap.h"

int main(int argc, char** argv) {
    app::KeepFreedHeapForReuse();
    // Readers refuse bad input themselves; anything that still escapes is reported, not an abort.
    try {
        return app::AppMain(argc, argv, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "backstreets: unexpected error: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "backstreets: unexpected error\n";
    }
    return 1;
}
