/*
 * Runs a benchmarked program as a forked child with its standard output sent to /dev/null, timing
 * it and taking its peak resident set from wait4. It also writes ASCII text as UTF-16LE .reg files
 * and exits with a message on failure.
 */
#include "process_bench.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace ktp::bench {

ChildRun RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // execv takes non-const char pointers; the strings in args live until this returns, so the
    // pointers stay valid.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ChildRun run;
    std::fflush(stdout);  // or the child would print it again
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // If the fork or the wait fails, the result keeps ok false and zero time and memory.
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // On Linux ru_maxrss is in kilobytes.
    run.peakKiB = usage.ru_maxrss;
    return run;
}

RegFileWriter::RegFileWriter(const std::filesystem::path& file) : out_(file, std::ios::binary) {
    out_.write("\xFF\xFE", 2);
    Put("Windows Registry Editor Version 5.00\r\n");
}

void RegFileWriter::Put(const std::string& ascii) {
    for (char c : ascii) {
        // Each byte gets a zero high byte, which is right only for ASCII.
        out_.put(c);
        out_.put('\0');
    }
}

void Die(const char* program, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
    std::exit(1);
}

}  // namespace ktp::bench
