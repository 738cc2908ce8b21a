/*
 * Splits a stream into lines held in one growing buffer and hands out views into it. Next looks
 * for a line end in the unread bytes and calls Fill for more, which may move or reallocate the
 * buffer, so a view lasts only until the following Next. False from Next means the end or a
 * failure, and RecordFailure turns the failure into an error state. The stream itself is not
 * closed here.
 */
#include "kivo_cxx/line_reader.h"

#include <cstdlib>
#include <cstring>

#include "kvlib_error.h"

namespace kivo {

namespace {
constexpr size_t kFirstBuffer = 16 * 1024;
}

LineReader::~LineReader()
{
    std::free(buf_);
}

bool LineReader::Fill()
{
    if (begin_ > 0) {
        std::memmove(buf_, buf_ + begin_, end_ - begin_);
        end_ -= begin_;
        next_ -= begin_;
        begin_ = 0;
    }
    // One byte past the bound tells a line of max_ bytes from a longer one.
    const size_t room = max_ + 1;
    // One byte stays spare for the '\0' that Next puts after a line. With max_ 10 the buffer stops
    // at 12 bytes: 11 of data and the spare one.
    if (end_ + 1 >= cap_) {
        if (cap_ > room) {
            overlong_ = true;
            return false;
        }
        size_t want = cap_ ? cap_ * 2 : kFirstBuffer;
        if (want > room + 1)
            want = room + 1;
        char* grown = static_cast<char*>(std::realloc(buf_, want));
        if (!grown) {
            nomem_ = true;
            return false;
        }
        buf_ = grown;
        cap_ = want;
    }
    const size_t n = std::fread(buf_ + end_, 1, cap_ - 1 - end_, fp_);
    if (n == 0) {
        if (std::ferror(fp_))
            return false;
        // The end still returns true, so that Next goes round again and can hand out a last line
        // without "\n".
        eof_ = true;
    }
    end_ += n;
    return true;
}

bool LineReader::Next(std::string_view& line)
{
    // Puts back the byte the terminator covered, the first of the line about to be read.
    if (buf_)
        buf_[next_] = hidden_;
    begin_ = next_;
    size_t scanned = begin_;
    for (;;) {
        const void* nl = end_ > scanned ? std::memchr(buf_ + scanned, '\n', end_ - scanned) : nullptr;
        if (nl) {
            next_ = static_cast<size_t>(static_cast<const char*>(nl) - buf_) + 1;
            break;
        }
        if (eof_) {
            if (begin_ == end_)
                return false;
            next_ = end_;
            break;
        }
        if (end_ - begin_ > max_) {
            overlong_ = true;
            return false;
        }
        // Kept relative to begin_, because Fill moves the line to the front: with begin_ 100 and
        // end_ 150 the search goes on at 50.
        scanned = end_ - begin_;
        if (!Fill())
            return false;
        scanned += begin_;
    }
    if (next_ - begin_ > max_) {
        overlong_ = true;
        next_ = begin_;
        return false;
    }
    hidden_ = buf_[next_];
    buf_[next_] = '\0';
    line = std::string_view(buf_ + begin_, next_ - begin_);
    return true;
}

void LineReader::RecordFailure(int readError) const
{
    KVLIBC_ERR_SET(overlong_ ? ERR_BAD_FORMAT : nomem_ ? ERR_OUT_OF_MEMORY : readError);
}

}  // namespace kivo
