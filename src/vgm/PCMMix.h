#pragma once

#include "vgm/PCMEncoder.h"
#include "vgm/StreamItem.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>

class PCMChannelSettings;
class ROM;

// The compiler's own PCM mixer: every PCM note of a sorted item list mixed into one unsigned 8-bit stream
// at the output rate, for the targets that play PCM through the waits rather than a mixer of their own.
class PCMMix
{
public:
    // The mix made as it is read, front to back, so that a reader that takes it in order never holds more
    // of it than it asks for. It keeps references to file, rom and items: they must outlive it.
    class Reader
    {
    public:
        Reader(const QByteArray& file, const ROM& rom, int tempo, const QList<vgm::StreamItem*>& items, float origin);

        // The bytes left of the run being read, after stepping over the items up to the next run; 0 when
        // the mix has ended. Runs are the stretches between two items while a PCM note sounds.
        uint32_t nextRun();
        // Up to count next bytes of the mix into out, across runs; fewer only at its end.
        qsizetype read(char* out, qsizetype count);

    private:
        struct Voice {
            bool active;
            qint64 position; // next byte in the file
            uint32_t left;   // bytes of the sample still to play
            int shift;
        };

        void mixBytes(char* out, uint32_t count);
        void start(const vgm::StreamItem* item);

        const QByteArray& m_file;
        const ROM& m_rom;
        const int m_tempo;
        const QList<vgm::StreamItem*>& m_items;
        const float m_origin;
        std::array<Voice, PCMEncoder::kVoices> m_voices{}; // mixed in ascending channel order
        qsizetype m_next = 0;
        // The item whose gap is being mixed; its notes start once the gap is done.
        const vgm::StreamItem* m_pending = nullptr;
        uint32_t m_runLeft = 0;
        int64_t m_previous = 0;
        uint32_t m_pos = 0;
        uint32_t m_end = 0;
        bool m_playing = false;
    };

    // One byte per sample while a PCM note sounds (up to its sample's end or its own, whichever is first),
    // nothing for the silent stretches between PCM notes. file: the ROM file's bytes, rom: its samples.
    // Items are placed at their time after origin converted to samples, as the encoder places them.
    static QByteArray mix(const QByteArray& file, const ROM& rom, int tempo, const QList<vgm::StreamItem*>& items,
                          float origin);
    // The same mix appended to mix, which should have room for bound() more bytes: a file can take the mix
    // straight into its data block, with no buffer of its own to copy from.
    static void mixInto(QByteArray& mix, const QByteArray& file, const ROM& rom, int tempo,
                        const QList<vgm::StreamItem*>& items, float origin);
    // At most how many bytes the mix of the items takes: one per sample up to the last item.
    static qsizetype bound(int tempo, const QList<vgm::StreamItem*>& items, float origin);

    // Offset and size of the sample the settings bind to key, when the ROM holds it.
    static bool sample(const ROM& rom, const PCMChannelSettings* settings, int key, uint32_t& offset,
                       uint16_t& size);
};
