/*
 * Checks the optimizer, which writes a new ROM holding the samples that notes play and points the
 * project at it. It collects the used samples through the key mappings in force at each note,
 * writes those samples in their old order, and renumbers the mappings of the channel and of the
 * settings changes in the tracks. Path and mappings change together as one undo step. A failed run
 * must leave the project, the undo stack and the source ROM as they were.
 */
#include "commands/support/CountingHost.h"
#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/ROM.h"
#include "model/Track.h"
#include "ui/pcm/ROMBuilderCore.h"
#include "ui/pcm/ROMOptimizer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>
#include <gtest/gtest.h>

namespace {

// Builds the expected or initial key to sample map from pairs; a key given twice keeps its last
// sample.
QMap<int, int> mappings(std::initializer_list<std::pair<int, int>> entries)
{
    QMap<int, int> map;
    for (const auto& [key, sample] : entries) {
        map.insert(key, sample);
    }
    return map;
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A ROM of five samples s0 to s4 (sample i is i + 1 bytes of value 'a' + i) and a project with one
// PCM channel whose notes play samples 1 and 3 only.
class ROMOptimizerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QStringList names;
        QStringList files;
        for (int i = 0; i < 5; ++i) {
            const QString path = dir.filePath(QStringLiteral("s%1.pcm").arg(i));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(i + 1, char('a' + i)));
            names.append(QStringLiteral("s%1").arg(i));
            files.append(path);
        }
        romPath = dir.filePath(QStringLiteral("full.rom"));
        ASSERT_TRUE(ROMBuilderCore::write(romPath, names, files));
        // Kept so that later tests can show that optimizing leaves the source ROM unchanged byte
        // for byte.
        romBytes = read(romPath);

        Project& project = host.project();
        project.setPCMFile(romPath);
        project.addChannel();
        // The type comes before the mappings: channelSettings() gives null unless the settings are
        // PCM ones, and the next line uses its result unchecked.
        project.getChannel(0).setType(Channel::PCM);
        // Only key 60 of these is played. Key 65 points at sample 7, past the five samples of the
        // ROM, to show what renumbering does with such a mapping.
        channelSettings()->keySampleMappings() = mappings({{60, 1}, {61, 0}, {62, 2}, {63, 4}, {64, 3}, {65, 7}});
        project.insertPattern(0, new Pattern);
        Track* track = project.getPattern(0)->addTrack(0);
        track->addItem(0, Note(60, 1, 100)); // sample 1 through the channel
        track->addItem(2, Note(70, 1, 100)); // no mapping in force yet: no sample
        auto* change = new PCMChannelSettings;
        change->keySampleMappings() = mappings({{70, 3}, {71, 0}});
        ASSERT_NE(track->addSettingsChange(4, change), nullptr);
        track->addItem(4, Note(70, 1, 100)); // sample 3 through the change at the same time
    }

    // Looks the settings up on each call, so a test sees the current object even if an optimize or
    // undo has put another in its place.
    PCMChannelSettings* channelSettings()
    {
        return dynamic_cast<PCMChannelSettings*>(host.project().getChannel(0).settings());
    }

    // Takes the first change of the track, which is the one from SetUp as long as a test adds no
    // others.
    PCMChannelSettings* changeSettings()
    {
        Track* track = host.project().getPattern(0)->getTrack(0);
        return dynamic_cast<PCMChannelSettings*>(track->settingsChanges().first()->settings());
    }

    QTemporaryDir dir;
    CountingHost host;
    // Declared after the host and so destroyed before it, which means its commands go while the
    // project still exists.
    QUndoStack stack;
    QString romPath;
    QByteArray romBytes;
};

TEST_F(ROMOptimizerTest, KeepsTheUsedSamplesAndRenumbersEveryMapping)
{
    ASSERT_NE(channelSettings(), nullptr);
    // Key 60 gives sample 1 through the channel, and key 70 at time 4 gives sample 3 through the
    // change. Mapped keys without a note do not count.
    EXPECT_EQ(ROMOptimizer::usedSamples(host.project()), (QSet<int>{1, 3}));

    const QString target = dir.filePath(QStringLiteral("small.rom"));
    const ROMOptimizer::Result result = ROMOptimizer::optimize(&host, host.project(), stack, target);
    ASSERT_TRUE(result.ok) << result.message.toStdString();

    const ROM rom(target);
    EXPECT_EQ(rom.names(), (QStringList{QStringLiteral("s1"), QStringLiteral("s3")}));
    const QByteArray bytes = read(target);
    // The header is 2 + 2 * (4 + 2 + 1) = 16 bytes; after it come the two bytes of s1 and the four
    // of s3, with nothing behind them.
    EXPECT_EQ(bytes.mid(int(rom.offsets()[0])), QByteArray("bb") + QByteArray("dddd"));
    EXPECT_EQ(read(romPath), romBytes); // the ROM it read stays as it was

    EXPECT_EQ(host.project().pcmFile(), target);
    // 3 becomes 1, 0/2/4 disappear, 7 is lowered past the three removed samples below it.
    EXPECT_EQ(channelSettings()->keySampleMappings(), mappings({{60, 0}, {64, 1}, {65, 4}}));
    // Sample 3 is now number 1, and key 71 goes because sample 0 was dropped.
    EXPECT_EQ(changeSettings()->keySampleMappings(), mappings({{70, 1}}));
    // The path and both sets of mappings share one command, so a single undo brings all of them
    // back.
    EXPECT_EQ(stack.count(), 1);

    stack.undo();
    EXPECT_EQ(host.project().pcmFile(), romPath);
    EXPECT_EQ(channelSettings()->keySampleMappings(),
              mappings({{60, 1}, {61, 0}, {62, 2}, {63, 4}, {64, 3}, {65, 7}}));
    EXPECT_EQ(changeSettings()->keySampleMappings(), mappings({{70, 3}, {71, 0}}));
    stack.redo();
    EXPECT_EQ(host.project().pcmFile(), target);
    EXPECT_EQ(channelSettings()->keySampleMappings(), mappings({{60, 0}, {64, 1}, {65, 4}}));
}

TEST_F(ROMOptimizerTest, TheLatestAddedChangeInForceWins)
{
    Track* track = host.project().getPattern(0)->getTrack(0);
    // Added later but earlier in time: the backwards scan takes it for the note at 4.
    auto* earlier = new PCMChannelSettings;
    earlier->keySampleMappings() = mappings({{70, 2}});
    ASSERT_NE(track->addSettingsChange(3, earlier), nullptr);
    // A change after every note is in force for none of them.
    auto* late = new PCMChannelSettings;
    late->keySampleMappings() = mappings({{60, 4}});
    ASSERT_NE(track->addSettingsChange(10, late), nullptr);
    // For the note at 4, the change added last is at 10 and is skipped; the next one back is at 3
    // and applies, so key 70 plays sample 2 and sample 3 is unused. The mapping of key 60 to 4
    // starts at 10, too late for the note at 0.
    EXPECT_EQ(ROMOptimizer::usedSamples(host.project()), (QSet<int>{1, 2}));
}

TEST_F(ROMOptimizerTest, FailuresChangeNothingAndSaySo)
{
    struct Case
    {
        const char* what;
        QString rom;
        QString target;
        // Expected text of the save error. It stays empty where the run fails for another reason
        // than writing the file.
        QString saveError;
    };
    const QString folderAsROM = dir.path();
    const Case cases[] = {
        {"missing ROM", dir.filePath(QStringLiteral("gone.rom")), dir.filePath(QStringLiteral("a.rom")), {}},
        {"folder as ROM", folderAsROM, dir.filePath(QStringLiteral("b.rom")), {}},
        {"unwritable target", romPath, dir.filePath(QStringLiteral("no/such/folder/c.rom")),
         QStringLiteral("the folder does not exist")},
        {"the ROM it reads", romPath, romPath, {}},
        {"no target", romPath, QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets its own source path, and the checks below expect the failed run to leave
        // that path in place.
        host.project().setPCMFile(c.rom);
        const ROMOptimizer::Result result = ROMOptimizer::optimize(&host, host.project(), stack, c.target);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.message.isEmpty());
        EXPECT_EQ(result.saveError, c.saveError);
        EXPECT_EQ(stack.count(), 0);
        EXPECT_EQ(host.project().pcmFile(), c.rom);
        EXPECT_EQ(channelSettings()->keySampleMappings(),
                  mappings({{60, 1}, {61, 0}, {62, 2}, {63, 4}, {64, 3}, {65, 7}}));
        // In the two cases left out, the target is the existing source ROM or there is no target
        // path to look for.
        if (c.target != romPath && !c.target.isEmpty()) {
            EXPECT_FALSE(QFile::exists(c.target));
        }
        EXPECT_EQ(read(romPath), romBytes);
    }
}

TEST_F(ROMOptimizerTest, WithoutPCMChannelsEverySampleGoes)
{
    host.project().getChannel(0).setType(Channel::SSG);
    const QString target = dir.filePath(QStringLiteral("none.rom"));
    ASSERT_TRUE(ROMOptimizer::optimize(&host, host.project(), stack, target).ok);
    // With no sample in use, the new ROM is just a count of zero, and the project still moves to
    // it as one undoable step.
    EXPECT_EQ(read(target), QByteArray(2, '\0'));
    EXPECT_EQ(host.project().pcmFile(), target);
    EXPECT_EQ(stack.count(), 1);
    stack.undo();
    EXPECT_EQ(host.project().pcmFile(), romPath);
}

TEST_F(ROMOptimizerTest, EverySampleUsedKeepsTheROMAndTheMappings)
{
    Track* track = host.project().getPattern(0)->getTrack(0);
    // These keys play samples 0, 2 and 4 through the channel, as the settings change starts only
    // at 4. With 1 and 3 from SetUp, all five are in use.
    for (int key : {61, 62, 63}) {
        track->addItem(1, Note(key, 1, 100));
    }
    const QString target = dir.filePath(QStringLiteral("same.rom"));
    ASSERT_TRUE(ROMOptimizer::optimize(&host, host.project(), stack, target).ok);
    EXPECT_EQ(read(target), romBytes);
    EXPECT_EQ(channelSettings()->keySampleMappings(),
              mappings({{60, 1}, {61, 0}, {62, 2}, {63, 4}, {64, 3}, {65, 7}}));
    // Nothing was renumbered, but the new path still makes a step.
    EXPECT_EQ(stack.count(), 1);
}

TEST(ROMOptimizerRenumbering, DropsAndLowers)
{
    PCMChannelSettings settings;
    settings.keySampleMappings() = mappings({{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 7}, {-3, 1}});
    // The set holds the removed samples. A mapping to one of them is dropped, and the others are
    // lowered by the number of removed samples below them: 3 becomes 3 - 2 = 1 and 7 becomes 7 - 3
    // = 4. The key plays no part, so -3 is treated like the rest.
    const PCMChannelSettings result = ROMOptimizer::renumbered(settings, {0, 2, 4});
    EXPECT_EQ(result.keySampleMappings(), mappings({{2, 0}, {4, 1}, {6, 4}, {-3, 0}}));
    EXPECT_EQ(ROMOptimizer::renumbered(settings, {}).keySampleMappings(), settings.keySampleMappings());
}

} // namespace
