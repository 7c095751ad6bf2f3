#pragma once
// The registry's writes to the real registry, counted one by one from its open, with the
// kill-safety tests' fault hook: the process ends just before the write numbered exitAt, as
// a kill there would end it (nothing flushed, nothing undone); 0 never ends it.
#include <cstdint>

namespace ktp {

class WriteCounter {
  public:
    // The exit status of a process that the hook ended.
    static constexpr unsigned kExitStatus = 113;

    explicit WriteCounter(uint64_t exitAt) : exitAt_(exitAt) {}
    void BeforeWrite();

  private:
    uint64_t exitAt_;
    uint64_t count_ = 0;
};

}  // namespace ktp
