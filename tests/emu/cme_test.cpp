/*
 * Drives the cme C interface over a small generated VGM file, from type lookup and opening to
 * track info, playback controls and seeking. The helpers build the tone's bytes and, for the
 * path-based tests, write them plain or gzipped into a folder private to the process. Calls that
 * can fail return an error string, with null for success, so the tests compare against nullptr or
 * the expected text. Emulators held as raw pointers are released with cme_delete, those in an
 * EmuPtr when it leaves scope.
 */
#include "emu/cme.h"
#include "emu/Music_Emu.h"
#include "emu/support/VgmTestUtil.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

using namespace vgmtest;

namespace {

// Compared by content, so it must match the library's message to the letter.
const char kWrongType[] = "Wrong file type for this emulator";

// A folder of this process's own for the fixed file names below: the temporary folder is shared by
// every test that ctest runs side by side. Removed at exit once the tests have removed their files.
class ProcessFolder {
public:
    ProcessFolder()
    {
        // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated copy of
        // the pattern. If it fails, path_ stays empty and the destructor has nothing to remove.
        std::string pattern = testing::TempDir() + "cmeXXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (mkdtemp(name.data()))
            path_ = std::string(name.data()) + "/";
    }
    ~ProcessFolder()
    {
        if (!path_.empty())
            rmdir(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string temp_path(const char* name)
{
    // Created on the first call and shared by every later one, so all tests in the process use the
    // same folder. It is destroyed at normal exit, and rmdir succeeds only if the folder is empty
    // by then.
    static const ProcessFolder folder;
    // EXPECT, not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_FALSE(folder.path().empty()) << "no folder of the test's own";
    return folder.path() + name;
}

// A failed ASSERT here leaves only this helper; the calling test carries on.
void write_file(const std::string& path, const Bytes& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

void write_gzip(const std::string& path, const Bytes& data)
{
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    gzwrite(f, data.data(), (unsigned)data.size());
    gzclose(f);
}

// One second of a steady tone, as VGM waits count samples at 44,100 Hz, titled "Tone". The length
// and title checks below depend on both values.
Bytes tone_file()
{
    VgmWriter w;
    psg_tone(w, 0, 254);
    w.wait(44100).end();
    return w.file_with_gd3({u"Tone"});
}

TEST(CmeTypes, ListAndDescriptors)
{
    const cme_type_t* list = cme_type_list();
    // Fatal checks, so that a shorter list stops the test before it reads past the null that ends
    // it.
    ASSERT_EQ(list[0], cme_vgm_type);
    ASSERT_EQ(list[1], cme_vgz_type);
    EXPECT_EQ(list[2], nullptr);
    EXPECT_STREQ(cme_type_system(cme_vgm_type), "Sega SMS/Genesis");
    EXPECT_EQ(cme_type_multitrack(cme_vgz_type), 0);
}

TEST(CmeTypes, IdentifyByExtension)
{
    struct Case {
        const char* path;
        cme_type_t type;
    };
    // Case is ignored and only the text after the last dot counts, so the dot in "a.b/" does no
    // harm. A name without a dot is taken as an extension itself.
    const Case cases[] = {
        {"song.vgm", cme_vgm_type}, {"/music/Song.VGZ", cme_vgz_type}, {"a.b/song.vGz", cme_vgz_type},
        {"vgm", cme_vgm_type}, {"VGZ", cme_vgz_type}, {"song.nsf", nullptr}, {"song.vgmvgm", nullptr},
        {"song.vgm.txt", nullptr}, {"", nullptr}, {"song.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(cme_identify_extension(c.path), c.type);
    }
}

TEST(CmeTypes, IdentifyByHeader)
{
    struct Case {
        // Four header bytes plus the terminating null, which lets SCOPED_TRACE print them as a
        // string.
        const char bytes[5];
        const char* ext;
    };
    // Matching is exact: "vgm " fails on case, and the fourth byte of GBS must be 1.
    const Case cases[] = {{"Vgm ", "VGM"}, {"NESM", "NSF"}, {"GBS\x01", "GBS"}, {"GBS\x02", ""},
        {"SAP\x0D", "SAP"}, {"ZXAY", "AY"}, {"KSSX", "KSS"}, {"vgm ", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_STREQ(cme_identify_header(c.bytes), c.ext);
    }
    // A header can be recognized although no emulator type exists for it: "NESM" gives "NSF",
    // which maps to null.
    EXPECT_EQ(cme_identify_extension(cme_identify_header("NESM")), nullptr);
}

TEST(CmeOpen, DataIdentifiedByHeader)
{
    Bytes file = tone_file();
    cme_emu_t* emu = nullptr;
    // Three bytes are too few for the four-byte tag, and the failed open must leave emu null.
    EXPECT_STREQ(cme_open_data(file.data(), 3, &emu, 44100), kWrongType);
    EXPECT_EQ(emu, nullptr);
    Bytes foreign = file;
    foreign[0] = 'X';
    EXPECT_STREQ(cme_open_data(foreign.data(), (long)foreign.size(), &emu, 44100), kWrongType);
    EXPECT_STREQ(cme_open_data(file.data(), 64, &emu, 44100), kWrongType); // header only
    EXPECT_EQ(emu, nullptr);

    ASSERT_EQ(cme_open_data(file.data(), (long)file.size(), &emu, 44100), nullptr);
    ASSERT_NE(emu, nullptr);
    EXPECT_EQ(cme_type(emu), cme_vgm_type);
    cme_ignore_silence(emu, 1);
    ASSERT_EQ(cme_start_track(emu, 0), nullptr);
    std::vector<int16_t> out = render(emu, 8820);
    EXPECT_GT(rms(out, 2000), 500.0);
    cme_delete(emu);
    cme_delete(nullptr);
}

TEST(CmeOpen, FilesPlainAndGzipped)
{
    Bytes file = tone_file();
    struct Case {
        const char* name;
        bool gzip;
    };
    // The names ending in .bin and without an extension give no type, so those two must be
    // identified by content, in one case through gzip.
    const Case cases[] = {{"cme_plain.vgm", false}, {"cme_packed.vgz", true}, {"cme_packed.bin", true},
        {"cme_noext", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = temp_path(c.name);
        if (c.gzip)
            write_gzip(path, file);
        else
            write_file(path, file);
        cme_type_t type = nullptr;
        ASSERT_EQ(cme_identify_file(path.c_str(), &type), nullptr);
        EXPECT_NE(type, nullptr);
        cme_emu_t* emu = nullptr;
        ASSERT_EQ(cme_open_file(path.c_str(), &emu, 44100), nullptr);
        cme_info_t* info = nullptr;
        ASSERT_EQ(cme_track_info(emu, &info, 0), nullptr);
        EXPECT_STREQ(info->song_name, "Tone");
        EXPECT_EQ(info->length_ms, 1000);
        cme_free_info(info);
        cme_delete(emu);
        // Must go before exit, or the folder's rmdir would fail.
        std::remove(path.c_str());
    }

    cme_emu_t* emu = nullptr;
    EXPECT_NE(cme_open_file(temp_path("cme_missing.vgm").c_str(), &emu, 44100), nullptr);
    EXPECT_EQ(emu, nullptr);
    std::string text = temp_path("cme_text.txt");
    write_file(text, Bytes(100, 'a'));
    EXPECT_STREQ(cme_open_file(text.c_str(), &emu, 44100), kWrongType);
    std::remove(text.c_str());
}

TEST(CmeOpen, CustomReaderAndItsErrors)
{
    struct Source {
        Bytes data;
        size_t pos = 0;
        bool fail = false;
    };
    // Captures nothing, so it can convert to a plain function pointer; its state arrives through
    // user. A read is all or nothing: one that would pass the end returns an error and leaves pos
    // where it was.
    auto read = [](void* user, void* out, int count) -> vorple_err_t {
        Source* src = static_cast<Source*>(user);
        if (src->fail || src->pos + (size_t)count > src->data.size())
            return "Source failed";
        std::memcpy(out, src->data.data() + src->pos, (size_t)count);
        src->pos += (size_t)count;
        return nullptr;
    };
    EmuPtr emu(cme_new_emu(cme_vgm_type, 44100));
    Source good{tone_file()};
    ASSERT_EQ(cme_load_custom(emu.get(), read, (long)good.data.size(), &good), nullptr);
    EXPECT_EQ(cme_track_count(emu.get()), 1);
    // Fails on the first read. The reader's own message must come back unchanged, and the track
    // loaded before must be gone, leaving a count of 0.
    Source bad{tone_file(), 0, true};
    EXPECT_STREQ(cme_load_custom(emu.get(), read, (long)bad.data.size(), &bad), "Source failed");
    EXPECT_EQ(cme_track_count(emu.get()), 0);
}

TEST(CmeInfo, PlayLengthAndReservedFields)
{
    struct Case {
        uint32_t total, loop_offset, loop_samples;
        int play_ms;
    };
    // Without a loop the play length is the total: 441,000 / 44,100 = 10 s. With one it is the
    // intro plus two loops: 5 + 2 * 20 = 45 s. A file that gives no length gets 150 s.
    const Case cases[] = {
        {441000, 0, 0, 10000},
        {1102500, 0x40, 882000, 45000}, // intro 5,000 ms and loop 20,000 ms
        {0, 0, 0, 150000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.play_ms);
        Bytes file = tone_file();
        // Header fields for total samples, loop offset and loop samples, overwritten in place so
        // the tone's data stays the same.
        put_le32(file, 0x18, c.total);
        put_le32(file, 0x1C, c.loop_offset);
        put_le32(file, 0x20, c.loop_samples);
        cme_emu_t* emu = nullptr;
        ASSERT_EQ(cme_open_data(file.data(), (long)file.size(), &emu, cme_info_only), nullptr);
        cme_info_t* info = nullptr;
        ASSERT_EQ(cme_track_info(emu, &info, 0), nullptr);
        EXPECT_EQ(info->play_ms, c.play_ms);
        EXPECT_EQ(info->i4, -1);
        EXPECT_EQ(info->i15, -1);
        EXPECT_STREQ(info->s7, "");
        EXPECT_STREQ(info->s15, "");
        EXPECT_STREQ(info->system_name, "Sega SMS/Genesis");
        cme_free_info(info);
        // Track 1 is out of range, as the file has one track. The call must also null info, which
        // still points at the block just freed.
        EXPECT_NE(cme_track_info(emu, &info, 1), nullptr);
        EXPECT_EQ(info, nullptr);
        cme_delete(emu);
    }
    cme_free_info(nullptr);
}

TEST(CmeControls, EqualizerVoicesAndUserData)
{
    EmuPtr emu = open_vgm(tone_file());
    cme_equalizer_t eq;
    cme_equalizer(emu.get(), &eq);
    EXPECT_EQ(eq.treble, -14.0);
    EXPECT_EQ(eq.bass, 80.0);
    eq.treble = -3;
    eq.bass = 20;
    cme_set_equalizer(emu.get(), &eq);
    // A second struct, so the values checked come from the emulator and not from what was just
    // written to eq.
    cme_equalizer_t back;
    cme_equalizer(emu.get(), &back);
    EXPECT_EQ(back.treble, -3.0);
    EXPECT_EQ(back.bass, 20.0);

    EXPECT_EQ(cme_voice_count(emu.get()), 4);
    cme_mute_voice(emu.get(), 0, 1);
    // Voice 0 is bit 0 of the mask, hence 1.
    EXPECT_EQ(emu->mute_mask(), 1);
    cme_set_stereo_depth(emu.get(), 0.5);
    render(emu.get(), 4410);

    // Static, so the cleanup lambda can reach it without a capture and still convert to a function
    // pointer.
    static int cleaned = 0;
    int value = 7;
    {
        // The inner scope destroys this emulator before the check, which runs the cleanup and
        // copies 7 into cleaned. value is declared outside because the cleanup still reads it
        // then.
        EmuPtr other = open_vgm(tone_file());
        cme_set_user_data(other.get(), &value);
        cme_set_user_cleanup(other.get(), [](void* p) { cleaned = *static_cast<int*>(p); });
        EXPECT_EQ(cme_user_data(other.get()), &value);
    }
    EXPECT_EQ(cleaned, 7);
}

TEST(CmeControls, SeekTellAndFade)
{
    EmuPtr emu = open_vgm(tone_file());
    ASSERT_EQ(cme_seek(emu.get(), 500), nullptr);
    EXPECT_EQ(cme_tell(emu.get()), 500);
    // The fade starts at 0 ms, behind the current position of 500 ms, so it is already under way
    // when rendering begins.
    cme_set_fade(emu.get(), 0);
    render(emu.get(), 44100 * 9);
    EXPECT_TRUE(cme_track_ended(emu.get()));
}

} // namespace
