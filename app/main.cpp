// backstreets: the game in a window, or headless for tests, bots, replays and benchmarks.

#include <iostream>

#include "app/app_main.h"

int main(int argc, char** argv) { return app::AppMain(argc, argv, std::cout, std::cerr); }
