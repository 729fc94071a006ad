// The files of a drop: local files only, every escape of the link decoded, each file once and in order.
#include "ui/common/Drops.h"

#include <QMimeData>

#include <memory>

#include <gtest/gtest.h>

namespace {

// A drop as a file manager sends it: the raw text of a uri-list.
std::unique_ptr<QMimeData> uriList(const QByteArray& text)
{
    auto data = std::make_unique<QMimeData>();
    // Set as raw bytes rather than through setUrls(), so the escapes, comments and blank lines
    // reach the code under test exactly as written.
    data->setData(QStringLiteral("text/uri-list"), text);
    return data;
}

} // namespace

TEST(DropsTest, LinksBecomeDecodedLocalPathsInOrderEachOnce)
{
    struct Case {
        const char* name;
        QByteArray text;
        QStringList files;
        // Goes by the first link, not the first local file: with a web link in front, files still
        // holds "/tmp/b.vgm" but this stays empty.
        QString first;
    };
    // Becomes "/tmp/café #2.vgm". Its link has %C3%A9 for the accented letter, %20 for the space
    // and %23 for the sign, which unescaped would start a fragment.
    const QString accented = QStringLiteral("/tmp/caf\u00e9 %1.vgm").arg(QStringLiteral("#2"));
    const Case cases[] = {
        {"escapes", "file:///tmp/a%20b%25c.vgm\r\n", {"/tmp/a b%c.vgm"}, "/tmp/a b%c.vgm"},
        {"utf-8 and reserved escapes", "file:///tmp/caf%C3%A9%20%232.vgm\r\n", {accented}, accented},
        {"web links left out", "https://example.org/a.vgm\r\nfile:///tmp/b.vgm\r\n", {"/tmp/b.vgm"}, ""},
        {"order kept, repeats once", "file:///tmp/b.vgm\r\nfile:///tmp/a.vgm\r\nfile:///tmp/b.vgm\r\n",
         {"/tmp/b.vgm", "/tmp/a.vgm"}, "/tmp/b.vgm"},
        {"the same file spelled twice", "file:///tmp/a%20b.vgm\r\nfile:///tmp/a b.vgm\r\n", {"/tmp/a b.vgm"},
         "/tmp/a b.vgm"},
        {"comments and blank lines", "# from a file manager\r\n\r\nfile:///tmp/a.vgm\r\n", {"/tmp/a.vgm"},
         "/tmp/a.vgm"},
        {"no links", "", {}, ""},
        {"not a link", "just some words", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = uriList(c.text);
        EXPECT_EQ(droppedFiles(data.get()), c.files);
        EXPECT_EQ(firstDroppedFile(data.get()), c.first);
    }
}

TEST(DropsTest, ADropWithoutDataOrWithTextOnlyNamesNoFile)
{
    EXPECT_TRUE(droppedFiles(nullptr).isEmpty());
    EXPECT_TRUE(firstDroppedFile(nullptr).isEmpty());
    QMimeData text;
    // setText() stores text/plain, so even a well-formed file link must not count as a dropped
    // file; only the uri-list does.
    text.setText(QStringLiteral("file:///tmp/a.vgm"));
    EXPECT_TRUE(droppedFiles(&text).isEmpty());
    EXPECT_TRUE(firstDroppedFile(&text).isEmpty());
}
