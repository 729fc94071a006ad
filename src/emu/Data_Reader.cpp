#include "emu/Data_Reader.h"

#include "model/ByteOrder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

const char Data_Reader::eof_error[] = "Unexpected end of file";

namespace {
const char kReadError[] = "Read error";
const char kOpenError[] = "Couldn't open file";
const char kFileReadError[] = "Couldn't read from file";
const char kSeekError[] = "Error seeking in file";
const char kSizeError[] = "Couldn't get file size";
const char kNotRegular[] = "Not a regular file";
const char kTooLarge[] = "File too large";

// Opens path for reading only when it is a regular file. Opening a pipe for reading would wait for a
// writer, and a device or a folder is no file to play; the non-blocking open lets the check run first.
int open_regular(const char* path, vorple_err_t* err)
{
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *err = kOpenError;
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *err = kNotRegular;
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        *err = kOpenError;
        return -1;
    }
    return fd;
}
} // namespace

// Data_Reader

vorple_err_t Data_Reader::read(void* out, long n)
{
    if (n < 0)
        return kReadError;
    long got = read_avail(out, n);
    if (got == n)
        return nullptr;
    if (got < 0 || got > n)
        return kReadError;
    return eof_error;
}

vorple_err_t Data_Reader::skip(long n)
{
    // A scratch block on the stack: skipping needs no heap.
    char scratch[512];
    while (n > 0) {
        long piece = n < (long)sizeof scratch ? n : (long)sizeof scratch;
        n -= piece;
        if (vorple_err_t err = read(scratch, piece))
            return err;
    }
    return nullptr;
}

// File_Reader

long File_Reader::remain() const
{
    return size() - tell();
}

vorple_err_t File_Reader::skip(long n)
{
    assert(n >= 0);
    if (n == 0)
        return nullptr;
    if (n > LONG_MAX - tell())
        return eof_error;
    return seek(tell() + n);
}

// Subset_Reader

Subset_Reader::Subset_Reader(Data_Reader* in, long size)
    : in_(in)
{
    long avail = in->remain();
    remain_ = size < avail ? size : avail;
    if (remain_ < 0)
        remain_ = 0;
}

long Subset_Reader::remain() const
{
    return remain_;
}

long Subset_Reader::read_avail(void* out, long n)
{
    if (n > remain_)
        n = remain_;
    if (n < 0)
        return -1;
    remain_ -= n;
    return in_->read_avail(out, n);
}

// Remaining_Reader

Remaining_Reader::Remaining_Reader(void const* header, long header_size, Data_Reader* in)
    : header_(static_cast<const char*>(header))
    , header_end_(static_cast<const char*>(header) + (header_size > 0 ? header_size : 0))
    , in_(in)
{
}

long Remaining_Reader::remain() const
{
    return (header_end_ - header_) + in_->remain();
}

long Remaining_Reader::read_first(void* out, long n)
{
    long first = header_end_ - header_;
    if (first > n)
        first = n;
    if (first > 0) {
        std::memcpy(out, header_, (size_t)first);
        header_ += first;
    } else {
        first = 0;
    }
    return first;
}

long Remaining_Reader::read_avail(void* out, long n)
{
    if (n < 0)
        return -1;
    long first = read_first(out, n);
    long second = n - first;
    if (second == 0)
        return first;
    long r = in_->read_avail(static_cast<char*>(out) + first, second);
    if (r < 0)
        return r;
    // Header bytes already copied are counted even when the inner reader has nothing more.
    return first + r;
}

vorple_err_t Remaining_Reader::read(void* out, long n)
{
    if (n < 0)
        return kReadError;
    long first = read_first(out, n);
    long second = n - first;
    if (second == 0)
        return nullptr;
    return in_->read(static_cast<char*>(out) + first, second);
}

// Mem_File_Reader

Mem_File_Reader::Mem_File_Reader(void const* data, long size)
    : begin_(static_cast<const char*>(data))
    , size_(size > 0 ? size : 0)
{
}

long Mem_File_Reader::size() const
{
    return size_;
}

long Mem_File_Reader::tell() const
{
    return pos_;
}

vorple_err_t Mem_File_Reader::seek(long position)
{
    if (position < 0)
        return kSeekError;
    if (position > size_)
        return eof_error;
    pos_ = position;
    return nullptr;
}

long Mem_File_Reader::read_avail(void* out, long n)
{
    if (n < 0)
        return -1;
    long avail = size_ - pos_;
    if (n > avail)
        n = avail;
    if (n > 0) {
        std::memcpy(out, begin_ + pos_, (size_t)n);
        pos_ += n;
    }
    return n;
}

// Callback_Reader

Callback_Reader::Callback_Reader(callback_t callback, long size, void* user_data)
    : callback_(callback)
    , data_(user_data)
    , remain_(size > 0 ? size : 0)
{
}

long Callback_Reader::remain() const
{
    return remain_;
}

long Callback_Reader::read_avail(void* out, long n)
{
    if (n > remain_)
        n = remain_;
    if (n < 0)
        return -1;
    return read(out, n) ? -1 : n;
}

vorple_err_t Callback_Reader::read(void* out, long n)
{
    if (n < 0)
        return kReadError;
    if (n > remain_)
        return eof_error;
    // The callback counts in int: hand larger reads over in pieces.
    char* dest = static_cast<char*>(out);
    while (n > 0) {
        int piece = n > INT_MAX ? INT_MAX : (int)n;
        if (vorple_err_t err = callback_(data_, dest, piece))
            return err;
        dest += piece;
        n -= piece;
    }
    return nullptr;
}

// Std_File_Reader

Std_File_Reader::~Std_File_Reader()
{
    close();
}

vorple_err_t Std_File_Reader::open(const char* path)
{
    close();
    vorple_err_t err = nullptr;
    int fd = open_regular(path, &err);
    if (fd < 0)
        return err;
    file_ = ::fdopen(fd, "rb");
    if (!file_) {
        ::close(fd);
        return kOpenError;
    }
    return nullptr;
}

void Std_File_Reader::close()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

long Std_File_Reader::size() const
{
    if (!file_)
        return 0;
    long pos = std::ftell(file_);
    if (pos < 0 || std::fseek(file_, 0, SEEK_END) != 0)
        return 0;
    long result = std::ftell(file_);
    std::fseek(file_, pos, SEEK_SET);
    return result < 0 ? 0 : result;
}

long Std_File_Reader::tell() const
{
    if (!file_)
        return 0;
    long pos = std::ftell(file_);
    return pos < 0 ? 0 : pos;
}

vorple_err_t Std_File_Reader::seek(long position)
{
    if (!file_)
        return kSeekError;
    // stdio lets a seek pass the end of the file; a reader never does.
    if (position > size())
        return eof_error;
    if (position < 0 || std::fseek(file_, position, SEEK_SET) != 0)
        return kSeekError;
    return nullptr;
}

long Std_File_Reader::read_avail(void* out, long n)
{
    if (!file_ || n < 0)
        return -1;
    size_t got = std::fread(out, 1, (size_t)n, file_);
    if (got < (size_t)n && std::ferror(file_))
        return -1;
    return (long)got;
}

vorple_err_t Std_File_Reader::read(void* out, long n)
{
    if (!file_ || n < 0)
        return kFileReadError;
    size_t got = std::fread(out, 1, (size_t)n, file_);
    if (got == (size_t)n)
        return nullptr;
    if (std::feof(file_))
        return eof_error;
    return kFileReadError;
}

// Gzip_File_Reader

Gzip_File_Reader::~Gzip_File_Reader()
{
    close();
}

namespace {

// The uncompressed size as the file itself states it: a gzip trailer's length field, or the
// size of a plain file. It only checks that the file can be measured; it is never trusted
// for an allocation. The descriptor is left at the start of the file.
vorple_err_t stated_size(int fd, unsigned long* out)
{
    vorple_err_t err = nullptr;
    unsigned char magic[2];
    if (::pread(fd, magic, 2, 0) == 2 && magic[0] == 0x1F && magic[1] == 0x8B) {
        unsigned char trailer[4];
        off_t end = ::lseek(fd, 0, SEEK_END);
        if (end < 4 || ::pread(fd, trailer, 4, end - 4) != 4)
            err = kSizeError;
        else
            *out = ByteOrder::readLE32(trailer);
    } else {
        off_t end = ::lseek(fd, 0, SEEK_END);
        if (end < 0)
            err = kSizeError;
        else
            *out = (unsigned long)end;
    }
    if (::lseek(fd, 0, SEEK_SET) != 0 && !err)
        err = kSizeError;
    return err;
}

} // namespace

vorple_err_t Gzip_File_Reader::open(const char* path)
{
    close();

    vorple_err_t open_err = nullptr;
    int fd = open_regular(path, &open_err);
    if (fd < 0)
        return open_err;
    unsigned long stated = 0;
    if (vorple_err_t err = stated_size(fd, &stated)) {
        ::close(fd);
        return err;
    }
    gzFile file = ::gzdopen(fd, "rb"); // owns fd from here on
    if (!file) {
        ::close(fd);
        return kOpenError;
    }

    // Decompress into pieces of a fixed size, each allocated when the one before is full: a trailer
    // that lies about the length, or a bomb, costs only what is really produced plus one piece, and
    // nothing is ever copied to grow.
    vorple_err_t err = nullptr;
    long total = 0;
    for (;;) {
        long fill = total % piece_size;
        if (fill == 0) {
            if (total >= max_size) {
                // One byte more means the file is larger than any real one; a bomb stops here.
                unsigned char probe;
                if (gzread(file, &probe, 1) > 0)
                    err = kTooLarge;
                break;
            }
            unsigned char* next = new (std::nothrow) unsigned char[piece_size];
            if (!next) {
                err = "Out of memory";
                break;
            }
            pieces_.emplace_back(next);
        }
        int got = gzread(file, pieces_.back().get() + fill, (unsigned)(piece_size - fill));
        if (got <= 0)
            break;
        total += got;
    }
    if (!err) {
        int errnum = Z_OK;
        gzerror(file, &errnum);
        if (errnum == Z_BUF_ERROR)
            err = eof_error; // the compressed data stops before its end
        else if (errnum != Z_OK)
            err = kReadError; // corrupt data, or a check value or length that does not match
    }
    gzclose(file);

    if (err) {
        pieces_.clear();
        return err;
    }
    size_ = total;
    pos_ = 0;
    open_ = true;
    return nullptr;
}

void Gzip_File_Reader::close()
{
    pieces_.clear();
    size_ = 0;
    pos_ = 0;
    open_ = false;
}

long Gzip_File_Reader::size() const
{
    return size_;
}

long Gzip_File_Reader::tell() const
{
    return pos_;
}

vorple_err_t Gzip_File_Reader::seek(long position)
{
    if (!open_ || position < 0)
        return kSeekError;
    if (position > size_)
        return eof_error;
    pos_ = position;
    return nullptr;
}

long Gzip_File_Reader::read_avail(void* out, long n)
{
    if (!open_ || n < 0)
        return -1;
    long avail = size_ - pos_;
    if (n > avail)
        n = avail;
    for (long done = 0; done < n;) {
        long offset = pos_ % piece_size;
        long part = std::min(n - done, piece_size - offset);
        std::memcpy(static_cast<unsigned char*>(out) + done, pieces_[(size_t)(pos_ / piece_size)].get() + offset,
                    (size_t)part);
        pos_ += part;
        done += part;
    }
    return n;
}
