// Track information of a VGM file without an emulator: reads only the header and the GD3 tag.
#ifndef VGM_FILE_H
#define VGM_FILE_H

#include "emu/Music_Emu.h"
#include "model/VGMHeader.h"

class Vgm_File : public Cme_Info_ {
public:
    enum { header_size = VGMHeader::kOldDataStart };

    Vgm_File();

    // Lengths from a header: total samples and, when the file loops, intro and loop.
    static void header_info(const unsigned char* header, track_info_t* out);
    // Texts from the GD3 string data (UTF-16LE, each ended by a 0 unit).
    static void gd3_info(const unsigned char* data, long size, track_info_t* out);
    // Whether a 12-byte tag header with room bytes from its start to the end of the file
    // begins an intact tag; its string data size goes to data_size.
    static bool gd3_valid(const unsigned char* tag, long room, long* data_size);

protected:
    vorple_err_t load_(Data_Reader& in) override;
    vorple_err_t track_info_(track_info_t* out, int track) const override;

private:
    unsigned char header_[header_size];
    vorple_vector<unsigned char> gd3;
};

#endif
