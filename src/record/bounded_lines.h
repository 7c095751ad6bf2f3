#pragma once
// The JSON-lines files the utility appends to (the test record, the test journal), read with
// bounds: only a regular file is read (a FIFO would hold the open until someone writes, a
// device such as /dev/zero never ends), no line is held beyond its bound, and the whole is
// bounded as the import of a .reg file is.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ktp {

struct LineBounds {
    uint64_t maxBytes = 0;    // of the whole file
    size_t maxLineBytes = 0;  // of one line, its newline not counted
    // A larger file: false refuses it; true reads only its last maxBytes, from the first
    // whole line on (for a journal that only grows, whose newest lines matter most).
    bool keepTheEnd = false;
};

struct LineSink {
    // Each line, without its newline or a carriage return before it; number counts from 1
    // (from the first line read, when only the end of a file is read); offset is the byte of
    // the file where the line begins, for reading it again with ReadLineRange.
    std::function<void(size_t number, std::string_view line, uint64_t offset)> line;
    // A line longer than maxLineBytes, passed over without being held.
    std::function<void(size_t number)> overlong;
};

// True when the file was read to its end, or does not exist (no lines). False with *error
// when it is not a regular file, cannot be read, or is larger than maxBytes and
// keepTheEnd is false. *partial tells whether only the file's end was read.
bool ReadBoundedLines(const std::filesystem::path& file, const LineBounds& bounds,
                      const LineSink& sink, std::string* error, bool* partial = nullptr);

// The lines of bytes [from, to) of a file read before, from is where a line begins (an
// offset a sink was given). False with *error when it cannot be read.
bool ReadLineRange(const std::filesystem::path& file, uint64_t from, uint64_t to,
                   size_t maxLineBytes, const LineSink& sink, std::string* error);

}  // namespace ktp
