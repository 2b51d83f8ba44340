// Times programs from their start to their first window on the X display, taking
// turns, so each sees the same machine; the first program is the yardstick. The clock
// starts just before a program is spawned and stops when the X server reports that a
// new top-level window has been mapped (a MapNotify on the root window, which this
// process watches; with no window manager the window is then on the screen). All
// programs are timed by the same outside watcher, so none needs to report on itself.
// At that moment the program's CPU time so far is read too. After each launch the
// program is ended (SIGTERM) and its window is gone before the next.
//   startup_bench ROUNDS -- REFERENCE_COMMAND... -- COMMAND... [-- COMMAND...]
// Prints every round, then the median, lowest and highest of each and, for each other
// program, its ratio to the reference's. One launch of each comes first and is not
// counted, so all start with warm caches.
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class Display {
public:
    Display() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) {
            std::fprintf(stderr, "startup_bench: cannot open the display (DISPLAY=%s)\n",
                         std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
            std::exit(2);
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~Display() { xcb_disconnect(connection_); }

    // Waits until a top-level window is mapped (kind XCB_MAP_NOTIFY) or destroyed
    // (XCB_DESTROY_NOTIFY), for `window` or any when it is 0; returns the window, or 0
    // once `deadline` has passed.
    xcb_window_t WaitFor(std::uint8_t kind, xcb_window_t window, Clock::time_point deadline) {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                xcb_window_t found = 0;
                const std::uint8_t type = event->response_type & 0x7f;
                if (type == XCB_MAP_NOTIFY && kind == XCB_MAP_NOTIFY) {
                    auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    if (map->event == root_ && !map->override_redirect) found = map->window;
                } else if (type == XCB_DESTROY_NOTIFY && kind == XCB_DESTROY_NOTIFY) {
                    found = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
                }
                std::free(event);
                if (found != 0 && (window == 0 || found == window)) return found;
            }
            if (xcb_connection_has_error(connection_)) return 0;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return 0;
            pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&descriptor, 1, static_cast<int>(left.count()));
        }
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_;
};

// The CPU time a process has had so far, all its threads together (from the
// scheduler's own account, in nanoseconds), in seconds.
double CpuSecondsOf(pid_t process) {
    double seconds = 0;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(process) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double nanoseconds = 0;
        if (schedstat >> nanoseconds) seconds += nanoseconds / 1e9;
    }
    return seconds;
}

struct Times {
    double seconds = -1;     // from spawn to the first window mapped
    double cpuSeconds = -1;  // the program's CPU time by then
};

// One launch.
Times Launch(Display& display, const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);

    pid_t child = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return {};
    const xcb_window_t window = display.WaitFor(XCB_MAP_NOTIFY, 0, start + std::chrono::seconds(30));
    Times times;
    times.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    times.cpuSeconds = CpuSecondsOf(child);

    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    if (window == 0) return {};
    display.WaitFor(XCB_DESTROY_NOTIFY, window, Clock::now() + std::chrono::seconds(5));
    // A short pause, so the next launch does not meet the end of this one.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return times;
}

struct Spread {
    double median, lowest, highest;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<std::string>> commands;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--") {
            commands.emplace_back();
        } else if (!commands.empty()) {
            commands.back().push_back(argv[i]);
        }
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 0;
    const bool complete = std::none_of(commands.begin(), commands.end(), [](const auto& c) { return c.empty(); });
    if (rounds < 1 || commands.size() < 2 || !complete) {
        std::fprintf(stderr, "usage: startup_bench ROUNDS -- REFERENCE_COMMAND... -- COMMAND... [-- COMMAND...]\n");
        return 2;
    }
    auto name = [&](std::size_t which) {
        std::string text;
        for (const std::string& word : commands[which]) text += (text.empty() ? "" : " ") + word;
        return text;
    };

    Display display;
    std::vector<std::vector<double>> wall(commands.size()), cpu(commands.size());
    for (int round = 0; round <= rounds; ++round) {
        std::string line = "round " + std::to_string(round) + ":";
        for (std::size_t which = 0; which < commands.size(); ++which) {
            const Times times = Launch(display, commands[which]);
            if (times.seconds < 0) {
                std::fprintf(stderr, "startup_bench: %s showed no window\n", name(which).c_str());
                return 1;
            }
            if (round > 0) {
                wall[which].push_back(times.seconds);
                cpu[which].push_back(times.cpuSeconds);
            }
            char figure[48];
            std::snprintf(figure, sizeof figure, "  %.1f ms (cpu %.1f)", times.seconds * 1000,
                          times.cpuSeconds * 1000);
            line += figure;
        }
        if (round > 0) std::printf("%s\n", line.c_str());
    }

    // Wall time is what the user waits; CPU time shows the work done meanwhile and
    // is much less disturbed by other load on the machine.
    const Spread referenceWall = SpreadOf(wall[0]), referenceCpu = SpreadOf(cpu[0]);
    for (std::size_t which = 0; which < commands.size(); ++which) {
        const Spread time = SpreadOf(wall[which]), work = SpreadOf(cpu[which]);
        std::printf("%s\n  to the first window: median %.1f ms (%.1f to %.1f), cpu median %.1f ms (%.1f to %.1f)",
                    name(which).c_str(), time.median * 1000, time.lowest * 1000, time.highest * 1000,
                    work.median * 1000, work.lowest * 1000, work.highest * 1000);
        if (which == 0) {
            std::printf("  (reference)\n");
        } else {
            std::printf("\n  to the reference: %.2f (medians), %.2f (lowest); cpu %.2f (medians)\n",
                        time.median / referenceWall.median, time.lowest / referenceWall.lowest,
                        work.median / referenceCpu.median);
        }
    }
    return 0;
}
