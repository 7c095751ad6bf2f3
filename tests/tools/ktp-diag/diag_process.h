#pragma once
// Runs ktp-diag as its own process: stdout read line by line as it comes, stderr kept in a
// file, signals on request.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace ktp::test {

class DiagProcess {
  public:
    struct Result {
        int status = -1;                 // exit status, or 128 + signal
        std::vector<std::string> lines;  // every stdout line, those read before included
        std::string errors;
    };

    // ktp-diag --root ROOT ARGS...; stderr goes to the file ROOT.err.
    DiagProcess(const std::filesystem::path& root, const std::vector<std::string>& args)
        : errorFile_(root.string() + ".err") {
        std::vector<std::string> argv{KTP_DIAG_BINARY, "--root", root.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (auto& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);

        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, KTP_DIAG_BINARY, &actions, nullptr, pointers.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
    }
    ~DiagProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    DiagProcess(const DiagProcess&) = delete;
    DiagProcess& operator=(const DiagProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // The next stdout line, or nothing when none comes within the limit.
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                lines_.push_back(line);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char buffer[4096];
            const ssize_t got = ::read(out_, buffer, sizeof buffer);
            if (got <= 0) return std::nullopt;
            pending_.append(buffer, static_cast<size_t>(got));
        }
    }

    void Signal(int signal) { ::kill(pid_, signal); }

    // Reads stdout to its end and waits for the process (at most the limit, then kills it).
    Result Wait(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline &&
               ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
                   deadline - std::chrono::steady_clock::now()))) {
        }
        Result result;
        int status = 0;
        if (std::chrono::steady_clock::now() >= deadline) ::kill(pid_, SIGKILL);
        if (::waitpid(pid_, &status, 0) == pid_) {
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        pid_ = -1;
        result.lines = lines_;
        std::stringstream errors;
        errors << std::ifstream(errorFile_).rdbuf();
        result.errors = errors.str();
        return result;
    }

  private:
    std::string errorFile_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
};

}  // namespace ktp::test
