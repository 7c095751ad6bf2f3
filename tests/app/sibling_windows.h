#pragma once
// Two top-level windows on the test's display: the sibling manufacturing tool's, and
// another one above it (Xlib kept out of the tests' headers: its macros clash with them).
#include <memory>
#include <string>

namespace ktp::test {

class SiblingWindows {
  public:
    explicit SiblingWindows(const std::string& display);
    ~SiblingWindows();
    SiblingWindows(const SiblingWindows&) = delete;
    SiblingWindows& operator=(const SiblingWindows&) = delete;

    bool ok() const;
    // True when the sibling tool's window stands above the other one.
    bool SiblingOnTop() const;

  private:
    struct X;
    std::unique_ptr<X> x_;
};

}  // namespace ktp::test
