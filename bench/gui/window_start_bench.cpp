// Time from exec to a program's first window mapped on the display, for two programs in
// turn: the one measured and its floor (a Qt hello-world built alike). Each run forks and
// execs the program, waits for the MapNotify of a top-level window that the program's
// process owns (_NET_WM_PID) and that carries the title given, then ends the program with
// SIGTERM and reaps it. Runs interleave the two programs, so that load from elsewhere falls
// on both alike; the summary gives each run's ratio and the ratio of the medians.
//
// usage: window_start_bench RUNS TITLE PROGRAM [ARGS...] -- FLOOR_TITLE FLOOR [ARGS...]
// The display is $DISPLAY; run it on a display of its own (Xvfb), with no window manager.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Program {
    std::string title;
    std::vector<std::string> args;
};

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The window's 32-bit property, or 0.
unsigned long Cardinal(Display* display, Window window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1 && data != nullptr) {
        value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data != nullptr) XFree(data);
    return value;
}

std::string Title(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string title;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                           False, utf8, &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return title;
}

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;  // a window may be gone by the time it is looked at
}

// Milliseconds from exec to the window, or a negative number when it did not come in 30 s.
double MeasureOnce(Display* display, const Program& program) {
    std::vector<char*> argv;
    for (const std::string& a : program.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    XSync(display, True);  // no events of an earlier run
    const double start = NowMs();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    double shown = -1;
    while (shown < 0 && NowMs() - start < 30000) {
        if (XPending(display) == 0) {
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 100);
            if (waitpid(child, nullptr, WNOHANG) == child) return -1;
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify || event.xmap.override_redirect) continue;
        const double at = NowMs();
        const Window window = event.xmap.window;
        if (Cardinal(display, window, "_NET_WM_PID") == static_cast<unsigned long>(child) &&
            Title(display, window) == program.title) {
            shown = at - start;
        }
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return shown;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto split = std::find(args.begin(), args.end(), "--");
    if (args.size() < 3 || split == args.end() || args.end() - split < 3 ||
        split - args.begin() < 3 || std::atoi(args[0].c_str()) < 1) {
        std::fprintf(stderr,
                     "usage: window_start_bench RUNS TITLE PROGRAM [ARGS...] -- FLOOR_TITLE "
                     "FLOOR [ARGS...]\n");
        return 2;
    }
    const int runs = std::atoi(args[0].c_str());
    const Program measured{args[1], {args.begin() + 2, split}};
    const Program floor{*(split + 1), {split + 2, args.end()}};
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_start_bench: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    std::vector<double> times, floors, ratios;
    std::printf("%4s %12s %12s %7s\n", "run", "program ms", "floor ms", "ratio");
    // One of each first, unmeasured: the disk cache and the fonts' caches warm up.
    MeasureOnce(display, measured);
    MeasureOnce(display, floor);
    for (int i = 0; i < runs; ++i) {
        // Which goes first alternates, so that neither always follows the other.
        const bool floorFirst = i % 2 == 1;
        const double a = MeasureOnce(display, floorFirst ? floor : measured);
        const double b = MeasureOnce(display, floorFirst ? measured : floor);
        const double t = floorFirst ? b : a, f = floorFirst ? a : b;
        if (t < 0 || f < 0) {
            std::fprintf(stderr, "window_start_bench: run %d: a window never came\n", i + 1);
            return 1;
        }
        times.push_back(t);
        floors.push_back(f);
        ratios.push_back(t / f);
        std::printf("%4d %12.1f %12.1f %7.2f\n", i + 1, t, f, t / f);
        std::fflush(stdout);
    }
    std::printf(
        "\nmedian %.1f ms vs floor %.1f ms: %.2fx; runs' ratios %.2f to %.2f, median %.2f\n",
        Median(times), Median(floors), Median(times) / Median(floors),
        *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()), Median(ratios));
    XCloseDisplay(display);
    return 0;
}
