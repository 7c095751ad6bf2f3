#include "platform/registry/reg_lines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/input_file.h"
#include "base/text.h"

namespace ktp {

namespace {

constexpr size_t kChunk = 64 * 1024;
// The most of a line's bytes kept for the next line to reuse.
constexpr size_t kKeptLineBytes = 1024 * 1024;

// Windows-1252 from 0x80 to 0x9F; the bytes it leaves undefined keep their value.
constexpr char16_t kAnsiHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<uint8_t>(s[i]);
        size_t len = 1;
        if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
        } else if (b >= 0xE0) {
            len = b <= 0xEF ? 3 : 0;
        } else if (b >= 0xC2) {
            len = 2;
        } else if (b >= 0x80) {
            len = 0;
        }
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

char16_t FromAnsi(uint8_t b) {
    return b >= 0x80 && b < 0xA0 ? kAnsiHigh[b - 0x80] : b;
}

size_t MemoryRegFileSource::Read(char* buffer, size_t size) {
    const size_t n = std::min(size, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

bool MemoryRegFileSource::Rewind() {
    position_ = 0;
    return true;
}

size_t StreamRegFileSource::Read(char* buffer, size_t size) {
    if (read_ >= maxBytes_) {
        // At the bound: one byte more makes the file too large, none makes it fit exactly.
        char extra = 0;
        in_.read(&extra, 1);
        tooLarge_ = in_.gcount() > 0;
        return 0;
    }
    size = static_cast<size_t>(std::min<uint64_t>(size, maxBytes_ - read_));
    in_.read(buffer, static_cast<std::streamsize>(size));
    const auto n = static_cast<size_t>(in_.gcount());
    read_ += n;
    return n;
}

bool StreamRegFileSource::Rewind() {
    if (start_ == std::istream::pos_type(-1) || in_.bad()) return false;
    in_.clear();
    read_ = 0;
    tooLarge_ = false;
    return static_cast<bool>(in_.seekg(start_));
}

std::string StreamRegFileSource::error() const {
    if (tooLarge_) return TooLargeText("the file", maxBytes_);
    return in_.bad() ? "cannot read the file" : "";
}

RegTextEncoding DetectRegEncoding(RegFileSource& source) {
    char mark[2] = {};
    const size_t n = source.Rewind() ? source.Read(mark, sizeof mark) : 0;
    const bool utf16 =
        n == 2 && static_cast<uint8_t>(mark[0]) == 0xFF && static_cast<uint8_t>(mark[1]) == 0xFE;
    return utf16 ? RegTextEncoding::kUtf16 : RegTextEncoding::kUtf8;
}

RegLogicalLines::RegLogicalLines(RegFileSource& source, RegTextEncoding encoding)
    : source_(source), encoding_(encoding), buffer_(kChunk) {
    if (!source_.Rewind()) {
        error_ = "cannot read the file from its start again";
        atEnd_ = true;
        return;
    }
    // Past the byte-order mark.
    const size_t markSize = encoding_ == RegTextEncoding::kUtf16 ? 2 : 3;
    while (end_ < markSize && Fill()) {
    }
    if (encoding_ == RegTextEncoding::kUtf16) {
        begin_ = std::min<size_t>(2, end_);
    } else if (end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) {
        begin_ = 3;
    }
}

bool RegLogicalLines::Fill() {
    if (atEnd_) return false;
    // Keeps what is left unread (part of a UTF-16 code unit at most, or the mark).
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
    end_ -= begin_;
    begin_ = 0;
    nextCr_ = nextLf_ = kUnknown;  // the bytes moved
    const size_t n = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
    if (n == 0) {
        atEnd_ = true;
        error_ = source_.error();
        return false;
    }
    end_ += n;
    return true;
}

size_t RegLogicalLines::NextByteBreak(size_t from) {
    // Each of the two is searched for once per chunk and line, not once per byte after it:
    // a file with no CR at all would otherwise be scanned to its end for every line.
    const auto next = [&](char c, size_t* known) {
        if (*known == kUnknown || *known < from) {
            const void* at = std::memchr(buffer_.data() + from, c, end_ - from);
            *known = at != nullptr
                         ? static_cast<size_t>(static_cast<const char*>(at) - buffer_.data())
                         : end_;
        }
        return *known;
    };
    return std::min(next('\r', &nextCr_), next('\n', &nextLf_));
}

size_t RegLogicalLines::NextBreak(size_t whole) {
    size_t at = NextByteBreak(begin_);
    if (encoding_ == RegTextEncoding::kUtf16) {
        // A CR or LF byte breaks the line only as a whole code unit: at an even offset, with
        // a zero high byte. Searched for byte-wise all the same, as most units are text.
        while (at < whole && ((at - begin_) % 2 != 0 || buffer_[at + 1] != 0)) {
            at = NextByteBreak(at + 1);
        }
    }
    return std::min(at, whole);
}

bool RegLogicalLines::NextRaw(std::string* raw) {
    raw->clear();
    const size_t unit = encoding_ == RegTextEncoding::kUtf16 ? 2 : 1;
    for (;;) {
        if (end_ - begin_ < unit && !Fill()) {
            if (end_ - begin_ != 0 && error_.empty()) {
                error_ = "the UTF-16 text ends in half a character";
            }
            return error_.empty() && !raw->empty();
        }
        const char* data = buffer_.data();
        // Only whole code units: a half one waits for the next chunk.
        const size_t whole = begin_ + (end_ - begin_) / unit * unit;
        const size_t at = NextBreak(whole);
        if (at != begin_) afterCr_ = false;
        if (at == whole) {
            raw->append(data + begin_, whole - begin_);
            begin_ = whole;
            continue;
        }
        // A LF right after a CR ends nothing: CRLF is one line break.
        if (data[at] == '\n' && afterCr_) {
            afterCr_ = false;
            begin_ = at + unit;
            continue;
        }
        raw->append(data + begin_, at - begin_);
        afterCr_ = data[at] == '\r';
        begin_ = at + unit;
        return true;
    }
}

void RegLogicalLines::Decode(const std::string& raw, std::u16string* line) {
    line->clear();
    switch (encoding_) {
        case RegTextEncoding::kUtf16: {
            // Sized once and filled in place: a line is mostly text.
            line->resize(raw.size() / 2);
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(line->data(), raw.data(), line->size() * 2);  // UTF-16LE already
            } else {
                char16_t* out = line->data();
                for (size_t i = 0; i + 1 < raw.size(); i += 2) {
                    *out++ = static_cast<char16_t>(static_cast<uint8_t>(raw[i]) |
                                                   (static_cast<uint8_t>(raw[i + 1]) << 8));
                }
            }
            return;
        }
        case RegTextEncoding::kUtf8:
            if (IsAscii(raw)) {  // the common case, a byte per character
                line->resize(raw.size());
                std::copy(raw.begin(), raw.end(), line->begin());
                return;
            }
            // A line break never falls inside a UTF-8 sequence, so line by line is whole.
            if (IsUtf8(raw)) {
                *line = FromUtf8(raw);
                return;
            }
            notUtf8_ = true;
            [[fallthrough]];
        case RegTextEncoding::kAnsi: {
            line->resize(raw.size());
            char16_t* out = line->data();
            for (char c : raw) *out++ = FromAnsi(static_cast<uint8_t>(c));
            return;
        }
    }
}

bool RegLogicalLines::NextPhysical(std::u16string* line) {
    if (!NextRaw(&raw_)) {
        // An empty last line is no line, but an empty line before a break is one.
        return false;
    }
    ++physicalNumber_;
    Decode(raw_, line);
    // A huge line's bytes are not kept for the next, usually short, one: its text is
    // already held once more, decoded.
    if (raw_.capacity() > kKeptLineBytes) std::string().swap(raw_);
    return true;
}

bool RegLogicalLines::Next(RegLine* line) {
    line->text.clear();
    bool started = false;
    while (NextPhysical(&physical_)) {
        std::u16string_view part = physical_;
        if (started) {
            while (!part.empty() && IsSpace(part.front())) part.remove_prefix(1);
        } else {
            line->number = physicalNumber_;
            started = true;
        }
        size_t first = 0, last = part.size();
        while (first < last && IsSpace(part[first])) ++first;
        while (last > first && IsSpace(part[last - 1])) --last;
        const bool continues = last > first && part[last - 1] == u'\\' && part[first] != u';';
        if (!continues && line->text.empty() && part.size() == physical_.size()) {
            // A line of one physical line (nearly all of them) is handed over, not copied.
            line->text.swap(physical_);
            return true;
        }
        if (continues) part = part.substr(0, part.find_last_of(u'\\'));
        line->text += part;
        if (!continues) return true;
    }
    return started && error_.empty();
}

void RegLogicalLines::ScanRest() {
    while (!notUtf8_ && NextRaw(&raw_)) {
        if (encoding_ == RegTextEncoding::kUtf8 && !IsUtf8(raw_)) notUtf8_ = true;
    }
}

}  // namespace ktp
