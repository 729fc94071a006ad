#pragma once

#include <bson/bson.h>

// Root of every settings value that persists as a BSON sub-document.
class Settings
{
public:
    virtual ~Settings() {}

    // A new document (made with bson_new) holding this value. The caller owns it: it appends it where it
    // belongs and frees it with bson_destroy.
    virtual bson_t* toBSON() const = 0;
    // Reads this value from an iterator standing at the start of the value's document. Keys are looked up
    // in the order the writer writes them, each forward from the last one found (see BSONCursor).
    virtual void fromBSON(bson_iter_t& iter) = 0;

protected:
    Settings() = default;
    Settings(const Settings&) = default;
    Settings& operator=(const Settings&) = default;
};
