// The names the save dialogs give: the file type's suffix is added when the typed name lacks it.
#include "ui/common/SaveFileDialog.h"

#include <gtest/gtest.h>

TEST(SaveFileDialogTest, TheFilterNamesTheSuffixes)
{
    EXPECT_EQ(filterSuffixes(QStringLiteral("Vellophone Studio Projects (*.vlp)")), QStringList{"vlp"});
    EXPECT_EQ(filterSuffixes(QStringLiteral("Patches (*.opn *.opni);;All (*)")), (QStringList{"opn", "opni"}));
    EXPECT_EQ(filterSuffixes(QStringLiteral("All files (*)")), QStringList());
}

TEST(SaveFileDialogTest, ANameWithoutItsTypesSuffixGetsIt)
{
    const QStringList vlp = {"vlp"};
    struct Case {
        const char* chosen;
        QStringList suffixes;
        const char* written;
    };
    const Case cases[] = {
        {"/home/u/generated", vlp, "/home/u/generated.vlp"},
        {"/home/u/generated.vlp", vlp, "/home/u/generated.vlp"},
        // Typed in capitals, the suffix is the type's all the same.
        {"/home/u/LOUD.VLP", vlp, "/home/u/LOUD.VLP"},
        // A dot inside the name or a suffix of another type is not this type's.
        {"/home/u/song v1.2", vlp, "/home/u/song v1.2.vlp"},
        {"/home/u/tune.mid", vlp, "/home/u/tune.mid.vlp"},
        {"/home/u/ends in a dot.", vlp, "/home/u/ends in a dot.vlp"},
        // A folder with a dot does not count.
        {"/home/u/v1.vlp/song", vlp, "/home/u/v1.vlp/song.vlp"},
        // Any of the filter's suffixes will do; the first is the one added.
        {"/home/u/bell.opni", {"opn", "opni"}, "/home/u/bell.opni"},
        {"/home/u/bell", {"opn", "opni"}, "/home/u/bell.opn"},
        // Nothing chosen, or a filter without a suffix: as it is.
        {"", vlp, ""},
        {"/home/u/any", {}, "/home/u/any"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(withSuffix(QString::fromUtf8(c.chosen), c.suffixes), QString::fromUtf8(c.written));
    }
}
