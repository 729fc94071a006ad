/*
 * Loads a playlist as one block of text and cuts it up in place, so that entries and info fields
 * point into that block instead of owning strings. The load overloads meet in the Data_Reader one,
 * which clears the old list, reads the text and calls parse. There parse_ splits the text into
 * terminated lines, sending comments to parse_comment and other lines to parse_entry, which takes
 * the fields from left to right. A bad entry line is skipped and the first such line number kept.
 * Strings taken from the list are valid only until the next load or clear.
 */
#include "emu/M3u_Playlist.h"

#include <climits>
#include <cstring>

namespace {

const char kNotM3u[] = "Not an m3u playlist";

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

char* skip_blanks(char* p)
{
    while (is_blank(*p))
        ++p;
    return p;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int hex_value(char c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Numbers saturate: a hostile line must not overflow an int.
long saturate(long v)
{
    return v > INT_MAX ? INT_MAX : v;
}

// Decimal digits at p; -1 when there are none.
int parse_decimal(char*& p)
{
    if (!is_digit(*p))
        return -1;
    long value = 0;
    while (is_digit(*p))
        value = saturate(value * 10 + (*p++ - '0'));
    return (int)value;
}

// Seconds, or minutes, a colon and seconds; -1 when absent.
int parse_time(char*& p)
{
    int first = parse_decimal(p);
    if (first < 0)
        return -1;
    // The colon is taken only when a digit follows: "3:25" gives 3 * 60 + 25 = 205, while "3:"
    // leaves the colon behind and end_field then rejects the line.
    if (*p == ':' && is_digit(p[1])) {
        ++p;
        int seconds = parse_decimal(p);
        return (int)saturate((long)first * 60 + seconds);
    }
    return first;
}

// Ends a field: blanks, then a comma and the blanks after it. Any other text before the
// comma makes the line bad; the end of the line ends all fields.
bool end_field(char*& p)
{
    p = skip_blanks(p);
    if (*p == ',') {
        p = skip_blanks(p + 1);
        return true;
    }
    // At the terminator p stays put, so each later field reads as absent; a bare file name is
    // therefore a complete entry.
    return *p == 0;
}

// The file field runs to a comma that is followed by a track number; "::" starts a type.
char* parse_file(char* p, M3u_Playlist::entry_t& entry)
{
    entry.file = p;
    entry.type = "";
    // Unescaping can only shorten the text, so out never overtakes p and the field is rewritten
    // where it stands.
    char* out = p;
    for (;;) {
        char c = *p;
        if (c == 0)
            break;
        if (c == ',') {
            char* next = skip_blanks(p + 1);
            // Other commas belong to the file name: "a,b.nsf,3" gives the file "a,b.nsf" and
            // leaves p at the 3.
            if (*next == '$' || is_digit(*next)) {
                p = next;
                break;
            }
        } else if (c == ':' && p[1] == ':' && p[2] != 0 && p[3] != ',') {
            // "a.nsf::NSF,2" gives the type "NSF" and leaves p at the 2. The file's own
            // terminator, written after the loop, lands no later than the first colon and so
            // spares the type.
            char* type = p + 2;
            char* q = type;
            while (*q != 0 && *q != ',')
                ++q;
            if (*q == ',') {
                *q = 0;
                q = skip_blanks(q + 1);
            }
            entry.type = type;
            p = q;
            break;
        } else if (c == '\\') {
            // A backslash that ends the line is dropped; taking the character after it would carry
            // p past the terminator.
            if (p[1] == 0) {
                ++p;
                break;
            }
            c = *++p;
        }
        *out++ = c;
        ++p;
    }
    *out = 0;
    return p;
}

// The name runs to a comma followed by another comma, a minus sign or a digit, so that a
// name may hold commas of its own.
char* parse_name(char* p, M3u_Playlist::entry_t& entry)
{
    entry.name = p;
    char* out = p;
    for (;;) {
        char c = *p;
        if (c == 0)
            break;
        if (c == ',') {
            char* next = skip_blanks(p + 1);
            // "Song, Part B,90" keeps its first comma, but "Song, 2nd" would end at "Song" unless
            // the comma is escaped with a backslash.
            if (*next == ',' || *next == '-' || is_digit(*next)) {
                p = next;
                break;
            }
        } else if (c == '\\') {
            if (p[1] == 0) {
                ++p;
                break;
            }
            c = *++p;
        }
        *out++ = c;
        ++p;
    }
    *out = 0;
    return p;
}

bool parse_entry(char* p, M3u_Playlist::entry_t& entry)
{
    // The slot may still hold fields of a rejected line, so the absent values are set first.
    entry.decimal_track = false;
    entry.track = -1;
    entry.length = -1;
    entry.intro = -1;
    entry.loop = -1;
    entry.fade = -1;
    entry.repeat = -1;
    entry.name = "";

    p = parse_file(p, entry);

    if (*p == '$') {
        ++p;
        long value = 0;
        bool any = false;
        for (int digit; (digit = hex_value(*p)) >= 0; ++p) {
            value = saturate(value * 16 + digit);
            any = true;
        }
        // "$1F" gives 1 * 16 + 15 = 31; a "$" without digits leaves the track at -1.
        if (any)
            entry.track = (int)value;
    } else if (is_digit(*p)) {
        entry.track = parse_decimal(p);
        entry.decimal_track = true;
    }
    if (!end_field(p))
        return false;

    p = parse_name(p, entry);

    entry.length = parse_time(p);
    if (!end_field(p))
        return false;

    // A lone minus sign makes the loop as long as the whole track and leaves the intro absent.
    if (*p == '-') {
        ++p;
        entry.loop = entry.length;
    } else {
        int time = parse_time(p);
        if (time >= 0) {
            entry.loop = time;
            entry.intro = 0;
            // With a length of 90, "30-" means an intro of 30 and a loop of 90 - 30 = 60, while a
            // plain "30" means a loop of 30 with no intro.
            if (*p == '-') {
                ++p;
                entry.intro = time;
                entry.loop = entry.length - time;
            }
        }
    }
    if (!end_field(p))
        return false;

    entry.fade = parse_time(p);
    if (!end_field(p))
        return false;

    entry.repeat = parse_decimal(p);
    p = skip_blanks(p);
    // Whatever follows a comma after the repeat count is ignored.
    return *p == 0 || *p == ',';
}

bool key_is(const char* key, size_t length, const char* name)
{
    // The key ends at a colon, not at a terminator, so its length has to match before the bytes
    // are compared.
    return std::strlen(name) == length && std::memcmp(key, name, length) == 0;
}

void parse_comment(char* line, M3u_Playlist::info_t& info, bool first_line)
{
    char* text = skip_blanks(line + 1);
    if (char* colon = std::strchr(text, ':')) {
        char* value = skip_blanks(colon + 1);
        // A key without a value is not a tag; on the first line such text still becomes the title.
        if (*value) {
            size_t length = (size_t)(colon - text);
            if (key_is(text, length, "Composer")) {
                info.composer = value;
                return;
            }
            if (key_is(text, length, "Engineer")) {
                info.engineer = value;
                return;
            }
            if (key_is(text, length, "Ripping")) {
                info.ripping = value;
                return;
            }
            if (key_is(text, length, "Tagging")) {
                info.tagging = value;
                return;
            }
        }
    }
    if (first_line)
        info.title = text;
}

} // namespace

M3u_Playlist::M3u_Playlist()
{
    info_ = {"", "", "", "", ""};
}

void M3u_Playlist::clear()
{
    first_error_ = 0;
    // Entries and info point into text_, so all three are reset together.
    entries_.clear();
    text_.clear();
    info_ = {"", "", "", "", ""};
}

vorple_err_t M3u_Playlist::load(const char* path)
{
    Gzip_File_Reader in;
    if (vorple_err_t err = in.open(path))
        return err;
    return load(in);
}

vorple_err_t M3u_Playlist::load(void const* data, long size)
{
    Mem_File_Reader in(data, size);
    return load(in);
}

vorple_err_t M3u_Playlist::load(Data_Reader& in)
{
    clear();
    long size = in.remain();
    if (size < 0 || size == LONG_MAX)
        return kNotM3u;
    // The extra character is for the newline that parse_ writes at the end, which also lets an
    // empty input be parsed.
    if (vorple_err_t err = text_.resize((size_t)size + 1))
        return err;
    if (vorple_err_t err = in.read(text_.begin(), size)) {
        clear();
        return err;
    }
    return parse();
}

vorple_err_t M3u_Playlist::parse()
{
    vorple_err_t err = parse_();
    // A failure midway may leave half-filled slots in entries_, so nothing of the list is kept.
    if (err)
        clear();
    return err;
}

vorple_err_t M3u_Playlist::parse_()
{
    info_ = {"", "", "", "", ""};
    first_error_ = 0;
    entries_.clear();

    char* p = text_.begin();
    char* end = p + text_.size() - 1;
    *end = '\n'; // every line, the last included, ends with a terminator

    bool first_line = true;
    int line = 0;
    size_t count = 0;
    while (p < end) {
        ++line;
        char* begin = p;
        while (*p != '\n' && *p != '\r') {
            if (*p == 0)
                return kNotM3u;
            ++p;
        }
        // A CR LF pair is one line end, which keeps the line numbers right. Reading p[1] stays in
        // bounds because the last character is a newline, not a CR.
        if (*p == '\r' && p[1] == '\n')
            *p++ = 0;
        *p++ = 0;

        if (*begin == '#') {
            parse_comment(begin, info_, first_line);
            first_line = false;
        } else if (*begin) {
            if (count >= entries_.size()) {
                // Capacity goes 0, 64, 192, 448 and so on; the slots beyond count are spare until
                // the final resize.
                if (vorple_err_t err = entries_.resize(count * 2 + 64))
                    return err;
            }
            // A rejected line does not advance count, so the next entry line reuses its slot.
            if (parse_entry(begin, entries_[count]))
                ++count;
            else if (!first_error_)
                first_error_ = line;
            first_line = false;
        }
    }

    if (count == 0)
        return kNotM3u;
    // The first comment counts as a title only if some tag was found too; otherwise it may be any
    // remark or header.
    if (!*info_.composer && !*info_.engineer && !*info_.ripping && !*info_.tagging)
        info_.title = "";
    // Cuts off the spare slots, so that size() counts good entries only.
    return entries_.resize(count);
}
