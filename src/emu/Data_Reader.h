// Readers through which the engine takes in every file: memory, plain files, gzip files,
// a caller's callback, and combinations of those.
#ifndef DATA_READER_H
#define DATA_READER_H

#include "emu/vorple_common.h"

#include <cstdio>
#include <memory>
#include <vector>

class Data_Reader {
public:
    static const char eof_error[]; // "Unexpected end of file"

    Data_Reader() = default;
    virtual ~Data_Reader() = default;
    Data_Reader(const Data_Reader&) = delete;
    Data_Reader& operator=(const Data_Reader&) = delete;

    // Reads up to n bytes; returns the count read, or a negative value on an error.
    virtual long read_avail(void* out, long n) = 0;
    // Reads exactly n bytes.
    virtual vorple_err_t read(void* out, long n);
    virtual long remain() const = 0;
    virtual vorple_err_t skip(long n);
};

class File_Reader : public Data_Reader {
public:
    virtual long size() const = 0;
    virtual long tell() const = 0;
    virtual vorple_err_t seek(long position) = 0;

    long remain() const override;
    vorple_err_t skip(long n) override;
};

// Yields at most `size` bytes of another reader.
class Subset_Reader : public Data_Reader {
public:
    Subset_Reader(Data_Reader* in, long size);
    long remain() const override;
    long read_avail(void* out, long n) override;

private:
    Data_Reader* in_;
    long remain_;
};

// Yields header bytes already read, then the rest of another reader.
class Remaining_Reader : public Data_Reader {
public:
    Remaining_Reader(void const* header, long header_size, Data_Reader* in);
    long remain() const override;
    long read_avail(void* out, long n) override;
    vorple_err_t read(void* out, long n) override;

private:
    long read_first(void* out, long n);

    const char* header_;
    const char* header_end_;
    Data_Reader* in_;
};

class Mem_File_Reader : public File_Reader {
public:
    Mem_File_Reader(void const* data, long size);
    long size() const override;
    long tell() const override;
    vorple_err_t seek(long position) override;
    long read_avail(void* out, long n) override;

private:
    const char* begin_;
    long size_;
    long pos_ = 0;
};

// Pulls bytes through a caller's function; remain() stays at the size given.
class Callback_Reader : public Data_Reader {
public:
    typedef vorple_err_t (*callback_t)(void* user_data, void* out, int count);

    Callback_Reader(callback_t callback, long size, void* user_data);
    long remain() const override;
    long read_avail(void* out, long n) override;
    vorple_err_t read(void* out, long n) override;

private:
    callback_t callback_;
    void* data_;
    long remain_;
};

// Opens only regular files ("Not a regular file" for a folder, a pipe or a device).
class Std_File_Reader : public File_Reader {
public:
    Std_File_Reader() = default;
    ~Std_File_Reader() override;

    vorple_err_t open(const char* path);
    void close();

    long size() const override;
    long tell() const override;
    vorple_err_t seek(long position) override;
    long read_avail(void* out, long n) override;
    vorple_err_t read(void* out, long n) override;

private:
    FILE* file_ = nullptr;
};

// Reads plain and gzip-compressed files alike. The whole file is decompressed when it is
// opened, into pieces allocated only as data actually comes out of the decompressor: the
// length a gzip trailer claims is never trusted for an allocation. Only regular files are
// opened, and at most max_size bytes come out ("File too large" beyond).
class Gzip_File_Reader : public File_Reader {
public:
    static constexpr long max_size = 256L * 1024 * 1024;

    Gzip_File_Reader() = default;
    ~Gzip_File_Reader() override;

    vorple_err_t open(const char* path);
    void close();

    long size() const override;
    long tell() const override;
    vorple_err_t seek(long position) override;
    long read_avail(void* out, long n) override;

private:
    static constexpr long piece_size = 1L << 20;
    std::vector<std::unique_ptr<unsigned char[]>> pieces_;
    long size_ = 0;
    long pos_ = 0;
    bool open_ = false;
};

#endif
