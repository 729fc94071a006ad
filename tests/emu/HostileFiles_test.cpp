// Files a user may be handed: the engine's file path refuses what is no file to play, and stops a file
// that decompresses beyond any real song, before it allocates more.

#include "emu/Data_Reader.h"
#include "emu/cme.h"

#include "emu/support/VgmWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

std::string text(vorple_err_t err)
{
    return err ? err : "";
}

// A folder of the test's own, removed with everything in it.
class Scratch {
public:
    Scratch()
    {
        std::string pattern = testing::TempDir() + "hostileXXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        EXPECT_NE(mkdtemp(name.data()), nullptr);
        dir_ = name.data();
    }
    ~Scratch()
    {
        for (const std::string& path : made_)
            std::remove(path.c_str());
        rmdir(dir_.c_str());
    }
    std::string path(const char* name)
    {
        made_.push_back(dir_ + "/" + name);
        return made_.back();
    }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::vector<std::string> made_;
};

// Zeros, gzip-compressed: a few hundred kilobytes that expand to size bytes.
void writeGzipBomb(const std::string& path, long size)
{
    gzFile gz = gzopen(path.c_str(), "wb9");
    ASSERT_NE(gz, nullptr);
    const std::vector<char> zeros(1 << 20, 0);
    for (long left = size; left > 0; left -= long(zeros.size()))
        ASSERT_GT(gzwrite(gz, zeros.data(), unsigned(std::min<long>(left, long(zeros.size())))), 0);
    gzclose(gz);
}

// A copy of a gzip file whose trailer's length field tells a small lie.
void writeUnderstatedCopy(const std::string& from, const std::string& to)
{
    FILE* in = std::fopen(from.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::vector<char> bytes;
    char buffer[1 << 16];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(in);
    ASSERT_GT(bytes.size(), 4u);
    const char small[4] = {0x00, 0x10, 0x00, 0x00};
    std::copy(small, small + 4, bytes.end() - 4);
    FILE* out = std::fopen(to.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);
}

} // namespace

TEST(HostileEngineFile, WhatIsNoFileOrTooLargeIsRefusedWithItsReason)
{
    Scratch scratch;
    const std::string fifo = scratch.path("song.vgm.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string bomb = scratch.path("bomb.vgz");
    writeGzipBomb(bomb, Gzip_File_Reader::max_size + (1 << 20));
    const std::string liar = scratch.path("liar.vgz");
    writeUnderstatedCopy(bomb, liar);

    struct Case {
        const char* what;
        std::string path;
        const char* error;
    };
    const Case cases[] = {
        {"a folder", scratch.dir(), "Not a regular file"},
        {"/dev/zero", "/dev/zero", "Not a regular file"},
        {"a FIFO without a writer", fifo, "Not a regular file"},
        {"a gzip bomb", bomb, "File too large"},
        {"a gzip bomb whose trailer understates it", liar, "File too large"},
        {"a missing file", scratch.dir() + "/missing.vgm", "Couldn't open file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gzip_File_Reader gzip;
        EXPECT_EQ(text(gzip.open(c.path.c_str())), c.error);
        EXPECT_EQ(gzip.size(), 0);
        cme_emu_t* emu = nullptr;
        EXPECT_EQ(text(cme_open_file(c.path.c_str(), &emu, 44100)), c.error);
        EXPECT_EQ(emu, nullptr);
        if (c.path != bomb && c.path != liar) {
            Std_File_Reader plain;
            EXPECT_EQ(text(plain.open(c.path.c_str())), c.error);
        }
    }
}

// A header's clock that the chip cannot run at says so, rather than blaming memory.
TEST(HostileEngineFile, UnusableYm2413ClocksNameTheProblem)
{
    struct Case {
        uint32_t clock;
        const char* error;
    };
    const Case cases[] = {{1, "YM2413 clock too low"}, {71, "YM2413 clock too low"}, {0xFFFFFFFFu, "YM2413 clock too high"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        vgmtest::VgmWriter writer;
        writer.ym2413_clock = c.clock;
        writer.wait(100).end();
        const vgmtest::Bytes file = writer.file();
        cme_emu_t* emu = nullptr;
        EXPECT_EQ(text(cme_open_data(file.data(), long(file.size()), &emu, 44100)), c.error);
        cme_delete(emu);
    }
}
