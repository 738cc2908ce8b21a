// Lines of a stream, each with its line end, for every reader of line,
// key=value and section files. A line longer than the bound ends the reading
// as a failure: nothing past the bound is read into memory, so an endless
// line (a character device, a damaged file) cannot exhaust it.
// C++ only; not part of the C interface.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace kivo {

// The longest line a reader takes, its line end included: far above any
// line the system writes, so only damage or a device runs into it.
inline constexpr size_t kLineMax = 1u << 20;

class LineReader {
public:
    explicit LineReader(FILE* fp, size_t cbMax = kLineMax) : fp_(fp), max_(cbMax) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    ~LineReader();

    // The next line, "\n" included (the last line may lack it); false at the
    // end of the stream, after a read error or at a line over the bound. The
    // stream is read ahead: rewind it and take a new reader to read again.
    bool Next(std::string_view& line);
    // Reading stopped before the end of the stream.
    bool Failed() const { return overlong_ || nomem_ || ferror(fp_) != 0; }
    // Records why reading stopped: 0x4000 for a line over the bound, 0x0200
    // when no buffer could be had, else readError.
    void RecordFailure(int readError) const;
    // The current line as a writable C string: a NUL stands after it until
    // the next call of Next.
    char* Data() { return buf_ + begin_; }

private:
    bool Fill();

    FILE* fp_;
    size_t max_;
    char* buf_ = nullptr;
    size_t cap_ = 0;    // bytes of buf_, one more kept for the NUL
    size_t begin_ = 0;  // start of the current line
    size_t next_ = 0;   // start of the line after it
    size_t end_ = 0;    // end of the bytes read
    char hidden_ = 0;   // the byte the NUL after the current line covers
    bool eof_ = false;
    bool overlong_ = false;
    bool nomem_ = false;
};

}  // namespace kivo
