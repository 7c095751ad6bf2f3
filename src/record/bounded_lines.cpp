/*
 * Reads a file line by line under byte bounds and hands each line to a sink. ReadBoundedLines
 * checks for a regular file and then either refuses an oversized one or seeks to its last
 * maxBytes; ReadLineRange rereads a span given by earlier offsets. Both feed 64 KiB chunks to a
 * LineSplitter, which carries a partial line across chunks, numbers lines and tracks their start
 * offsets. Finish must be called once the input ends, so that a last line without a newline is
 * passed on.
 */
#include "record/bounded_lines.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/input_file.h"

namespace ktp {
namespace {

std::string KindOf(std::filesystem::file_type type) {
    switch (type) {
        case std::filesystem::file_type::fifo:
            return "a pipe";
        case std::filesystem::file_type::character:
            return "a character device";
        case std::filesystem::file_type::block:
            return "a block device";
        case std::filesystem::file_type::socket:
            return "a socket";
        case std::filesystem::file_type::directory:
            return "a directory";
        default:
            return "not a regular file";
    }
}

// Splits what arrives into lines, keeping at most maxLineBytes of one.
class LineSplitter {
  public:
    LineSplitter(const LineSink& sink, size_t maxLineBytes, bool skipFirst, uint64_t offset)
        : sink_(sink), maxLineBytes_(maxLineBytes), skipping_(skipFirst), offset_(offset) {}

    void Take(std::string_view data) {
        while (!data.empty()) {
            const size_t end = data.find('\n');
            const std::string_view piece = data.substr(0, end);
            Append(piece);
            if (end == std::string_view::npos) {
                offset_ += data.size();
                return;
            }
            EndLine();
            offset_ += end + 1;
            lineStart_ = offset_;
            data.remove_prefix(end + 1);
        }
    }
    void Finish() {
        // Also ends a line dropped as overlong, so its number is still reported when no final
        // newline follows.
        if (!line_.empty() || overlong_) EndLine();
    }

  private:
    void Append(std::string_view piece) {
        if (skipping_ || overlong_) return;
        // With maxLineBytes 10, "abcdefghij\r" (11 bytes) is kept here and trimmed to 10 in
        // EndLine. Eleven bytes without a carriage return also pass here, but they fail the size
        // check in EndLine.
        if (line_.size() + piece.size() > maxLineBytes_ + 1) {  // room for a carriage return
            overlong_ = true;
            line_.clear();
            line_.shrink_to_fit();
            return;
        }
        line_.append(piece);
    }
    void EndLine() {
        if (skipping_) {  // the tail of a line cut by a seek
            skipping_ = false;
            return;
        }
        ++number_;
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        if (overlong_ || line_.size() > maxLineBytes_) {
            if (sink_.overlong) sink_.overlong(number_);
        } else if (sink_.line) {
            sink_.line(number_, line_, lineStart_);
        }
        overlong_ = false;
        line_.clear();
    }

    const LineSink& sink_;
    size_t maxLineBytes_;
    bool skipping_;
    uint64_t offset_;  // of the next byte taken
    // Declared after offset_, so it is initialised from the offset_ that is already set.
    uint64_t lineStart_ = offset_;
    bool overlong_ = false;
    size_t number_ = 0;
    std::string line_;
};

}  // namespace

bool ReadBoundedLines(const std::filesystem::path& file, const LineBounds& bounds,
                      const LineSink& sink, std::string* error, bool* partial) {
    if (partial != nullptr) *partial = false;
    std::error_code ec;
    // Followed through symbolic links: what counts is what would be read.
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    // This is tested before ec, because a missing file sets ec as well as giving
    // file_type::not_found.
    if (status.type() == std::filesystem::file_type::not_found) return true;
    if (ec) {
        *error = "cannot read " + file.string() + ": " + ec.message();
        return false;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        *error = file.string() + " is " + KindOf(status.type()) + ", not a file of records";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = "cannot read " + file.string();
        return false;
    }
    const uintmax_t size = std::filesystem::file_size(file, ec);
    bool cut = false;
    // When file_size fails, the size is unknown and only the running count in the loop bounds the
    // read.
    if (!ec && size > bounds.maxBytes) {
        if (!bounds.keepTheEnd) {
            *error = TooLargeText(file.string(), bounds.maxBytes);
            return false;
        }
        in.seekg(static_cast<std::streamoff>(size - bounds.maxBytes));
        cut = true;
        if (partial != nullptr) *partial = true;
    }
    // With a size of 1000 and maxBytes of 300, the seek goes to 700. The splitter then counts
    // offsets from 700 and skips everything up to the first newline, even when byte 700 begins a
    // line.
    LineSplitter splitter(sink, bounds.maxLineBytes, cut, cut ? size - bounds.maxBytes : 0);
    std::vector<char> chunk(64 * 1024);
    uint64_t read = 0;
    for (;;) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto n = static_cast<size_t>(in.gcount());
        if (n == 0) break;
        read += n;
        // A file that grows while it is read is bounded too.
        if (read > bounds.maxBytes) {
            // Reading stops before the chunk that crossed the bound, so none of that chunk's bytes
            // reach the splitter.
            if (bounds.keepTheEnd) break;
            *error = TooLargeText(file.string(), bounds.maxBytes);
            return false;
        }
        splitter.Take({chunk.data(), n});
    }
    if (in.bad()) {
        *error = "cannot read " + file.string();
        return false;
    }
    splitter.Finish();
    return true;
}

bool ReadLineRange(const std::filesystem::path& file, uint64_t from, uint64_t to,
                   size_t maxLineBytes, const LineSink& sink, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in || !in.seekg(static_cast<std::streamoff>(from))) {
        *error = "cannot read " + file.string();
        return false;
    }
    LineSplitter splitter(sink, maxLineBytes, false, from);
    std::vector<char> chunk(64 * 1024);
    // A to that is not above from reads nothing. Each read asks for no more than the bytes left,
    // and a line cut off at to is still passed on by Finish.
    for (uint64_t left = to > from ? to - from : 0; left > 0;) {
        in.read(chunk.data(), static_cast<std::streamsize>(std::min<uint64_t>(chunk.size(), left)));
        const auto n = static_cast<size_t>(in.gcount());
        if (n == 0) break;
        left -= n;
        splitter.Take({chunk.data(), n});
    }
    if (in.bad()) {
        *error = "cannot read " + file.string();
        return false;
    }
    splitter.Finish();
    return true;
}

}  // namespace ktp
