#include "emu/M3u_Playlist.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(vorple_err_t err)
{
    return err ? err : "";
}

vorple_err_t load(M3u_Playlist& playlist, const std::string& source)
{
    return playlist.load(source.data(), (long)source.size());
}

TEST(M3uPlaylist, EntryFieldsAreParsed)
{
    struct Case {
        const char* line;
        const char* file;
        const char* type;
        const char* name;
        bool decimal;
        int track, length, intro, loop, fade, repeat;
    };
    const Case cases[] = {
        {"song.vgm, 1, Intro Theme, 2:30, 0:10-, 5, 2", "song.vgm", "", "Intro Theme", true, 1, 150, 10, 140, 5, 2},
        {"song.vgm,$0A", "song.vgm", "", "", false, 10, -1, -1, -1, -1, -1},
        {"song.vgm::VGM,3", "song.vgm", "VGM", "", true, 3, -1, -1, -1, -1, -1},
        {"a.vgm,2,Hello, World,45", "a.vgm", "", "Hello, World", true, 2, 45, -1, -1, -1, -1},
        {"a.vgm,2,Name,1:00,-", "a.vgm", "", "Name", true, 2, 60, -1, 60, -1, -1},
        {"a.vgm,2,Name,1:00,20", "a.vgm", "", "Name", true, 2, 60, 0, 20, -1, -1},
        {"my\\,file.vgm,$ff,A\\,B", "my,file.vgm", "", "A,B", false, 255, -1, -1, -1, -1, -1},
        {"x, y.vgm,7", "x, y.vgm", "", "", true, 7, -1, -1, -1, -1, -1},
        {"song.vgm", "song.vgm", "", "", false, -1, -1, -1, -1, -1, -1},
        {"song.vgm,99999999999999", "song.vgm", "", "", true, 2147483647, -1, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        M3u_Playlist playlist;
        ASSERT_EQ(text(load(playlist, c.line)), "");
        ASSERT_EQ(playlist.size(), 1);
        const M3u_Playlist::entry_t& e = playlist[0];
        EXPECT_STREQ(e.file, c.file);
        EXPECT_STREQ(e.type, c.type);
        EXPECT_STREQ(e.name, c.name);
        EXPECT_EQ(e.decimal_track, c.decimal);
        EXPECT_EQ(e.track, c.track);
        EXPECT_EQ(e.length, c.length);
        EXPECT_EQ(e.intro, c.intro);
        EXPECT_EQ(e.loop, c.loop);
        EXPECT_EQ(e.fade, c.fade);
        EXPECT_EQ(e.repeat, c.repeat);
        EXPECT_EQ(playlist.first_error(), 0);
    }
}

TEST(M3uPlaylist, BadLinesAreDroppedAndTheFirstIsReported)
{
    M3u_Playlist playlist;
    std::string source = "good.vgm,1\r\n"
                         "bad.vgm,1,Name,1:00x\r\n"
                         "\r\n"
                         "good2.vgm,2\n"
                         "bad.vgm,1,Name,1:00,5y\n"
                         "bad.vgm,$1z\n"
                         "last.vgm,3";
    ASSERT_EQ(load(playlist, source), nullptr);
    ASSERT_EQ(playlist.size(), 3);
    EXPECT_STREQ(playlist[0].file, "good.vgm");
    EXPECT_STREQ(playlist[1].file, "good2.vgm");
    EXPECT_STREQ(playlist[2].file, "last.vgm");
    EXPECT_EQ(playlist.first_error(), 2);
}

TEST(M3uPlaylist, CommentsSetTitleAndCredits)
{
    struct Case {
        const char* source;
        const char* title;
        const char* composer;
        const char* engineer;
    };
    const Case cases[] = {
        {"#Composer: Someone\na.vgm,1\n", "", "Someone", ""},
        {"#My Game\n# Engineer:  Ann\na.vgm,1\n", "My Game", "", "Ann"},
        {"#My Game\na.vgm,1\n", "", "", ""},
        {"\n#Title: with colon\n#Tagging: T\na.vgm,1\n", "Title: with colon", "", ""},
        {"a.vgm,1\n#Late title\n#Ripping: R\n", "", "", ""},
        {"#Composer:\n#Ripping: R\na.vgm,1\n", "Composer:", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        M3u_Playlist playlist;
        ASSERT_EQ(text(load(playlist, c.source)), "");
        EXPECT_STREQ(playlist.info().title, c.title);
        EXPECT_STREQ(playlist.info().composer, c.composer);
        EXPECT_STREQ(playlist.info().engineer, c.engineer);
    }
}

TEST(M3uPlaylist, TextsThatAreNotPlaylistsAreRefused)
{
    const std::string cases[] = {
        "",
        "#only\n#comments\n",
        std::string("a.vgm,1\nb.vgm\0,2\n", 17),
        "\n\n\n",
    };
    for (const std::string& source : cases) {
        SCOPED_TRACE(source);
        M3u_Playlist playlist;
        EXPECT_EQ(text(load(playlist, source)), "Not an m3u playlist");
        EXPECT_EQ(playlist.size(), 0);
        EXPECT_STREQ(playlist.info().title, "");
    }
}

// Hostile text: lines built from the characters the parser reacts to must never make it read
// outside the text, whatever they parse to.
TEST(M3uPlaylist, ArbitraryTextNeverBreaksTheParser)
{
    const char alphabet[] = ",,::$$\\--##  \t\r\n\n0123456789aAfFzZ.";
    unsigned seed = 12345;
    for (int round = 0; round < 300; ++round) {
        std::string source;
        int length = (int)(seed % 200);
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            source += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        seed = seed * 1103515245u + 12345u;
        M3u_Playlist playlist;
        vorple_err_t err = load(playlist, source);
        if (err) {
            EXPECT_EQ(playlist.size(), 0);
            continue;
        }
        for (int i = 0; i < playlist.size(); ++i) {
            const M3u_Playlist::entry_t& e = playlist[i];
            EXPECT_LE(std::string(e.file).size(), source.size());
            EXPECT_LE(std::string(e.name).size(), source.size());
            EXPECT_LE(std::string(e.type).size(), source.size());
        }
    }
}

TEST(M3uPlaylist, ReaderErrorsArePassedOn)
{
    const char source[] = "a.vgm,1\n";
    Mem_File_Reader mem(source, 8);
    Subset_Reader in(&mem, 8);
    ASSERT_EQ(mem.seek(8), nullptr); // the subset still claims 8 bytes, but none are left
    M3u_Playlist playlist;
    EXPECT_EQ(text(playlist.load(in)), "Unexpected end of file");
    EXPECT_EQ(playlist.size(), 0);
}

} // namespace
