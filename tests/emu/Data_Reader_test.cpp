/*
 * Checks the reader classes on small known inputs: how many bytes come out, where the position
 * stands afterwards, and which error is returned at the end of the data or on damage. The memory
 * readers work on local arrays, while the file readers open real files written by TempFile,
 * compressed by gzip() where a test needs it. Larger inputs come from pattern(), so a read from a
 * wrong offset shows in the comparison. Errors are C strings with null for success, and text()
 * makes them comparable by content.
 */
#include "emu/Data_Reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

// Under AddressSanitizer, refuse allocations above 256 MiB instead of granting them: a reader
// that trusted a length field claiming gigabytes then fails with "Out of memory" in the test.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

namespace {

// Maps null, which means success, to an empty string, so that EXPECT_EQ compares characters rather
// than pointer addresses.
std::string text(vorple_err_t err)
{
    return err ? err : "";
}

// The i / 251 term keeps the bytes from repeating every 256: without it byte 256 would equal byte
// 0, but here it is (1792 + 1) mod 256 = 1. A read displaced by 256 bytes is therefore noticed.
std::vector<unsigned char> pattern(size_t n)
{
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = (unsigned char)(i * 7 + i / 251);
    return bytes;
}

// A file in the test's temporary folder under a unique name, removed at the end.
class TempFile {
public:
    explicit TempFile(const std::vector<unsigned char>& bytes)
    {
        std::string pattern_path = testing::TempDir() + "readerXXXXXX";
        // mkstemp() overwrites the X characters in place, so it needs a writable buffer with its
        // own terminating zero.
        std::vector<char> name(pattern_path.begin(), pattern_path.end());
        name.push_back(0);
        int fd = mkstemp(name.data());
        EXPECT_GE(fd, 0);
        path_ = name.data();
        if (!bytes.empty()) {
            EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
        }
        close(fd);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

std::vector<unsigned char> gzip(const std::vector<unsigned char>& bytes)
{
    // The empty file serves to reserve a unique name; gzopen() then truncates it and writes the
    // compressed data there.
    TempFile file({});
    gzFile gz = gzopen(file.path(), "wb");
    EXPECT_TRUE(gz);
    EXPECT_EQ(gzwrite(gz, bytes.data(), (unsigned)bytes.size()), (int)bytes.size());
    // Closing flushes the remaining data and writes the gzip trailer, so it has to come before the
    // file is read back.
    gzclose(gz);
    std::vector<unsigned char> out;
    FILE* f = std::fopen(file.path(), "rb");
    // c is an int so that a 0xFF byte stays distinct from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;)
        out.push_back((unsigned char)c);
    std::fclose(f);
    return out;
}

TEST(MemFileReader, ShortReadCopiesWhatIsLeftAndReportsEndOfFile)
{
    const char data[] = "0123456789";
    Mem_File_Reader in(data, 10);
    char out[16] = {};
    ASSERT_EQ(in.skip(4), nullptr);
    EXPECT_EQ(in.remain(), 6);
    EXPECT_EQ(text(in.read(out, 10)), "Unexpected end of file");
    // The failed read still delivered the 6 bytes that were left, and it used them up.
    EXPECT_EQ(std::string(out, 6), "456789");
    EXPECT_EQ(in.remain(), 0);
    // At the end read_avail() gives 0, not a negative value: running out is no error for it.
    EXPECT_EQ(in.read_avail(out, 5), 0);
}

TEST(MemFileReader, SeekIsBoundedBySize)
{
    const char data[8] = {};
    Mem_File_Reader in(data, 8);
    EXPECT_EQ(in.seek(8), nullptr);
    EXPECT_EQ(in.remain(), 0);
    EXPECT_EQ(text(in.seek(9)), "Unexpected end of file");
    // A refused seek leaves the position where it was, here at 8, which is itself a valid
    // position.
    EXPECT_EQ(in.tell(), 8);
    EXPECT_NE(in.seek(-1), nullptr);
    EXPECT_EQ(in.tell(), 8);
    EXPECT_EQ(text(in.skip(1)), "Unexpected end of file");
}

TEST(MemFileReader, NegativeCountsReadNothing)
{
    const char data[4] = {1, 2, 3, 4};
    Mem_File_Reader in(data, 4);
    char out[4] = {};
    EXPECT_LT(in.read_avail(out, -1), 0);
    EXPECT_EQ(text(in.read(out, -5)), "Read error");
    EXPECT_EQ(in.tell(), 0);
}

TEST(SubsetReader, YieldsAtMostItsSizeAndNoMoreThanTheInnerReaderHas)
{
    std::vector<unsigned char> bytes = pattern(40);
    Mem_File_Reader inner(bytes.data(), 40);
    Subset_Reader all(&inner, 100);
    // The smaller of the two limits counts: 100 allowed, but 40 there.
    EXPECT_EQ(all.remain(), 40);

    Mem_File_Reader inner2(bytes.data(), 40);
    Subset_Reader part(&inner2, 10);
    unsigned char out[20] = {};
    EXPECT_EQ(part.read_avail(out, 20), 10);
    EXPECT_EQ(std::memcmp(out, bytes.data(), 10), 0);
    EXPECT_EQ(part.remain(), 0);
    EXPECT_EQ(text(part.read(out, 1)), "Unexpected end of file");
    // The inner reader's own position moves with the subset: 40 - 10 = 30. The refused read of one
    // more byte took nothing from it.
    EXPECT_EQ(inner2.remain(), 30);
}

TEST(RemainingReader, HeaderBytesComeFirstThenTheInnerReader)
{
    const char header[4] = {'a', 'b', 'c', 'd'};
    const char rest[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    Mem_File_Reader inner(rest, 10);
    Remaining_Reader in(header, 4, &inner);
    EXPECT_EQ(in.remain(), 14);
    char out[16] = {};
    // Crosses the seam in one call: 4 header bytes, then 2 from the inner reader, which leaves 14
    // - 6 = 8.
    ASSERT_EQ(in.read(out, 6), nullptr);
    EXPECT_EQ(std::string(out, 6), "abcd01");
    EXPECT_EQ(in.remain(), 8);
    EXPECT_EQ(in.read_avail(out, 16), 8);
    EXPECT_EQ(std::string(out, 8), "23456789");
    EXPECT_EQ(text(in.read(out, 1)), "Unexpected end of file");
}

TEST(RemainingReader, HeaderBytesCountWhenTheInnerReaderIsEmpty)
{
    const char header[2] = {'x', 'y'};
    Mem_File_Reader inner(header, 0);
    Remaining_Reader in(header, 2, &inner);
    char out[4] = {};
    EXPECT_EQ(in.read_avail(out, 4), 2);
    EXPECT_EQ(std::string(out, 2), "xy");
    EXPECT_EQ(in.remain(), 0);
}

struct CallbackSource {
    int calls = 0;
    long total = 0;
    bool fail = false;
};

// Fails before it touches the buffer or the counters, so total holds just the bytes really
// delivered.
vorple_err_t callback(void* user, void* out, int count)
{
    CallbackSource* source = static_cast<CallbackSource*>(user);
    if (source->fail)
        return "source failed";
    std::memset(out, 0x5A, (size_t)count);
    source->calls++;
    source->total += count;
    return nullptr;
}

TEST(CallbackReader, SizeStaysAndReadsAreBounded)
{
    CallbackSource source;
    Callback_Reader in(callback, 100, &source);
    std::vector<unsigned char> out(200);
    ASSERT_EQ(in.read(out.data(), 60), nullptr);
    // The size is a bound on a single read, not a countdown: after 60 bytes it is still 100.
    EXPECT_EQ(in.remain(), 100);
    EXPECT_EQ(source.total, 60);
    EXPECT_EQ(text(in.read(out.data(), 101)), "Unexpected end of file");
    // The oversized read is refused before the callback runs, so total has not moved.
    EXPECT_EQ(source.total, 60);
    EXPECT_EQ(in.read_avail(out.data(), 150), 100);

    source.fail = true;
    EXPECT_EQ(text(in.read(out.data(), 10)), "source failed");
    // read() passes on the callback's own message, while read_avail() can report it just as -1.
    EXPECT_EQ(in.read_avail(out.data(), 10), -1);
}

TEST(StdFileReader, ReadsSeeksAndReportsTheEnd)
{
    std::vector<unsigned char> bytes = pattern(300);
    TempFile file(bytes);
    Std_File_Reader in;
    EXPECT_EQ(text(in.open((std::string(file.path()) + ".missing").c_str())), "Couldn't open file");
    ASSERT_EQ(in.open(file.path()), nullptr);
    EXPECT_EQ(in.size(), 300);
    std::vector<unsigned char> out(400);
    ASSERT_EQ(in.read(out.data(), 100), nullptr);
    EXPECT_EQ(std::memcmp(out.data(), bytes.data(), 100), 0);
    ASSERT_EQ(in.skip(150), nullptr);
    EXPECT_EQ(in.tell(), 250);
    EXPECT_EQ(in.remain(), 50);
    EXPECT_EQ(text(in.read(out.data(), 60)), "Unexpected end of file");

    // The position after a failed read is not checked here, so the test goes on from an absolute
    // seek.
    EXPECT_EQ(in.seek(300), nullptr);
    EXPECT_EQ(text(in.seek(301)), "Unexpected end of file");
    EXPECT_EQ(in.tell(), 300);
    ASSERT_EQ(in.seek(10), nullptr);
    ASSERT_EQ(in.read(out.data(), 5), nullptr);
    EXPECT_EQ(out[0], bytes[10]);
}

TEST(GzipFileReader, PlainFileReadsAsItIs)
{
    std::vector<unsigned char> bytes = pattern(1000);
    TempFile file(bytes);
    Gzip_File_Reader in;
    ASSERT_EQ(in.open(file.path()), nullptr);
    EXPECT_EQ(in.size(), 1000);
    std::vector<unsigned char> out(1000);
    ASSERT_EQ(in.read(out.data(), 1000), nullptr);
    EXPECT_EQ(out, bytes);
}

TEST(GzipFileReader, CompressedFileReportsItsUncompressedLength)
{
    std::vector<unsigned char> bytes = pattern(200000);
    TempFile file(gzip(bytes));
    Gzip_File_Reader in;
    ASSERT_EQ(in.open(file.path()), nullptr);
    EXPECT_EQ(in.size(), 200000);
    std::vector<unsigned char> out(200000);
    // Offsets count uncompressed bytes: 150000 + 50000 reaches the end exactly. The seek back to 0
    // below must then give the whole content again.
    ASSERT_EQ(in.seek(150000), nullptr);
    ASSERT_EQ(in.read(out.data(), 50000), nullptr);
    EXPECT_EQ(std::memcmp(out.data(), bytes.data() + 150000, 50000), 0);
    EXPECT_EQ(text(in.seek(200001)), "Unexpected end of file");
    ASSERT_EQ(in.seek(0), nullptr);
    ASSERT_EQ(in.read(out.data(), 200000), nullptr);
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(text(in.read(out.data(), 1)), "Unexpected end of file");
}

TEST(GzipFileReader, DamagedFilesGiveErrorsAndLeaveTheReaderClosed)
{
    std::vector<unsigned char> bytes = pattern(50000);
    std::vector<unsigned char> good = gzip(bytes);

    // Half the file ends inside the compressed data, so decompression starts well and then runs
    // out.
    std::vector<unsigned char> truncated(good.begin(), good.begin() + good.size() / 2);

    std::vector<unsigned char> corrupt = good;
    // The range begins beyond the 10-byte header that gzopen() writes, so the file is still
    // recognized as gzip and the damage lies in the compressed data.
    for (size_t i = 20; i < 60; ++i)
        corrupt[i] ^= 0xA5;

    // The trailer's length field claims 4 GiB: never trusted for an allocation.
    std::vector<unsigned char> huge_claim = good;
    // A gzip file ends with its uncompressed length in four bytes, so four times 0xFF claims
    // 4294967295 bytes where 50000 exist.
    for (size_t i = huge_claim.size() - 4; i < huge_claim.size(); ++i)
        huge_claim[i] = 0xFF;

    std::vector<unsigned char> magic_only = {0x1F, 0x8B};

    struct Case {
        const char* name;
        std::vector<unsigned char> file;
        const char* error;
    };
    const Case cases[] = {
        {"truncated", truncated, "Unexpected end of file"},
        {"corrupt", corrupt, "Read error"},
        {"trailer claims 4 GiB", huge_claim, "Read error"},
        {"magic only", magic_only, "Couldn't get file size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.file);
        Gzip_File_Reader in;
        EXPECT_EQ(text(in.open(file.path())), c.error);
        // After a failed open the reader must act as closed: size 0, and a negative result from
        // read_avail() rather than the 0 of a normal end.
        EXPECT_EQ(in.size(), 0);
        unsigned char out[4];
        EXPECT_LT(in.read_avail(out, 4), 0);
    }
}

TEST(GzipFileReader, MissingFilesAndFoldersAreRefused)
{
    Gzip_File_Reader in;
    EXPECT_EQ(text(in.open((testing::TempDir() + "no-such-file.vgz").c_str())), "Couldn't open file");
    // A folder opens with stdio but reads nothing; its size is no file size.
    EXPECT_NE(in.open(testing::TempDir().c_str()), nullptr);
    EXPECT_EQ(in.size(), 0);
}

TEST(DataReader, SkipReadsThroughInPiecesAndStopsAtTheEnd)
{
    std::vector<unsigned char> bytes = pattern(2000);
    Mem_File_Reader mem(bytes.data(), 2000);
    Subset_Reader in(&mem, 1500); // a Data_Reader that cannot seek
    ASSERT_EQ(in.skip(1300), nullptr);
    unsigned char out[10];
    ASSERT_EQ(in.read(out, 10), nullptr);
    EXPECT_EQ(out[0], bytes[1300]);
    // The position is 1310, so 190 bytes are left of the subset's 1500. The skip must stop there
    // although mem holds 2000.
    EXPECT_EQ(text(in.skip(1000)), "Unexpected end of file");
}

} // namespace
