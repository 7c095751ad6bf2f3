#pragma once
// Values in the order of their names folded (names alone are values without data), sorted
// in bounded memory: up to a budget in memory, as one sort; past it, the sorted parts are
// spilled to temporary files and merged, so that a key of a million values is sorted in the
// same memory as one of a thousand. Equal names keep the order they came in.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/key_contents.h"

namespace ktp {

class FoldedNameSort {
  public:
    explicit FoldedNameSort(size_t budgetBytes = 384 * 1024) : budget_(budgetBytes) {}
    FoldedNameSort(const FoldedNameSort&) = delete;
    FoldedNameSort& operator=(const FoldedNameSort&) = delete;

    // False, with the reason, when a sorted part cannot be spilled.
    bool Add(RegistryValue value, std::string* error);
    bool empty() const { return held_.empty() && parts_.empty(); }
    // Calls visit with each value in order until it returns false, then holds nothing. False
    // when visit stopped it, or (with the reason) when a spilled part cannot be read back.
    bool Drain(const std::function<bool(const RegistryValue&)>& visit, std::string* error);

  private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    using File = std::unique_ptr<std::FILE, FileCloser>;

    void SortHeld();
    bool Spill(std::string* error);
    // Visits the values of every part in order, and lets the parts go.
    bool Merge(const std::function<bool(const RegistryValue&)>& visit, std::string* error);
    // The parts merged into one.
    bool MergeParts(std::string* error);

    size_t budget_;
    size_t heldBytes_ = 0;
    std::vector<RegistryValue> held_;
    std::vector<File> parts_;  // sorted, in the order they were spilled
};

}  // namespace ktp
