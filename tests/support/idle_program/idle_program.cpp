// Waits the seconds its first argument names, then ends: a process to start, name and end in the
// tests on every system (Windows has no sleep program). Further arguments are ignored.
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char* argv[]) {
    const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 60;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}
