#pragma once
// The text of a .reg file as logical lines, read from its bytes a chunk at a time, so that
// a file of any size costs one line of memory. Import reads a file twice (check, then
// apply), hence the sources rewind.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace ktp {

// Where a .reg file's bytes come from.
class RegFileSource {
  public:
    virtual ~RegFileSource() = default;
    // Up to size bytes into buffer; 0 at the end (or on a failure, see error()).
    virtual size_t Read(char* buffer, size_t size) = 0;
    // Back to the first byte; false when the source cannot go back.
    virtual bool Rewind() = 0;
    // Why the last Read ended early; "" at the plain end.
    virtual std::string error() const = 0;
};

// Bytes already in memory (not copied: they must outlive the source).
class MemoryRegFileSource final : public RegFileSource {
  public:
    explicit MemoryRegFileSource(std::string_view bytes) : bytes_(bytes) {}
    size_t Read(char* buffer, size_t size) override;
    bool Rewind() override;
    std::string error() const override { return {}; }

  private:
    std::string_view bytes_;
    size_t position_ = 0;
};

// A seekable stream (a file), read from where it stands when the source is made, and
// refused once more than maxBytes of it have been read (/dev/zero has no end).
class StreamRegFileSource final : public RegFileSource {
  public:
    StreamRegFileSource(std::istream& in, uint64_t maxBytes)
        : in_(in), start_(in.tellg()), maxBytes_(maxBytes) {}
    size_t Read(char* buffer, size_t size) override;
    bool Rewind() override;
    std::string error() const override;

  private:
    std::istream& in_;
    std::istream::pos_type start_;
    uint64_t maxBytes_;
    uint64_t read_ = 0;
    bool tooLarge_ = false;
};

// How the file's text is stored: UTF-16LE with its byte-order mark as exported; else UTF-8
// (with or without its mark) where every byte of the file is valid UTF-8; else ANSI
// (Windows-1252), as the old header's files are written.
enum class RegTextEncoding { kUtf16, kUtf8, kAnsi };

// The encoding that the file's first bytes show (its byte-order mark); kUtf8 stands for
// "UTF-8 or ANSI", which only the whole file tells apart (see RegLogicalLines::notUtf8).
RegTextEncoding DetectRegEncoding(RegFileSource& source);

// A Windows-1252 byte as UTF-16.
char16_t FromAnsi(uint8_t b);

// One logical line: a trailing backslash joins the next physical line.
struct RegLine {
    int number = 0;  // of its first physical line
    std::u16string text;
};

class RegLogicalLines {
  public:
    // Reads the source from its first byte, past any byte-order mark.
    RegLogicalLines(RegFileSource& source, RegTextEncoding encoding);

    // The next logical line; false at the end of the text or on an error (see error()).
    bool Next(RegLine* line);
    // Why Next stopped early ("" at the plain end).
    const std::string& error() const { return error_; }
    // In kUtf8: some line read so far is not valid UTF-8, so the file is ANSI text.
    bool notUtf8() const { return notUtf8_; }
    // Reads the rest of the bytes only to learn notUtf8(), without making lines.
    void ScanRest();

  private:
    // The next physical line without its line break; false at the end.
    bool NextPhysical(std::u16string* line);
    // The raw bytes of the next physical line (UTF-16: whole code units).
    bool NextRaw(std::string* raw);
    // Where the next CR or LF byte at or after from is (end_ if none).
    size_t NextByteBreak(size_t from);
    // Where the next line break unit at or after begin_ is, or whole (the end of the whole
    // code units in the buffer) if none.
    size_t NextBreak(size_t whole);
    bool Fill();
    void Decode(const std::string& raw, std::u16string* line);

    RegFileSource& source_;
    RegTextEncoding encoding_;
    std::vector<char> buffer_;
    size_t begin_ = 0, end_ = 0;
    static constexpr size_t kUnknown = SIZE_MAX;
    size_t nextCr_ = kUnknown, nextLf_ = kUnknown;  // found by NextByteBreak
    bool atEnd_ = false;
    bool afterCr_ = false;  // the last break was a CR: a LF right after it belongs to it
    bool notUtf8_ = false;
    int physicalNumber_ = 0;
    std::string raw_;
    std::u16string physical_;
    std::string error_;
};

}  // namespace ktp
