/*
 * Keeps the two operators of the user tone together with the patch's total level and feedback, and
 * compares, saves and loads them as one.
 */
#include "model/OPLSettings.h"

#include "model/BSONCursor.h"

void OPLSettings::setTl(int tl)
{
    // The copy goes one way: setTl(20) puts 20 in three places, but a later setTl on one envelope
    // leaves m_tl at 20.
    m_tl = tl;
    for (OPLOperatorSettings& op : m_operators) {
        op.envelopeSettings().setTl(tl);
    }
}

bool OPLSettings::operator==(const OPLSettings& other) const
{
    // m_tl is compared as well as the envelopes, because it can differ from their levels.
    return m_operators[0] == other.m_operators[0] && m_operators[1] == other.m_operators[1] && m_tl == other.m_tl
        && m_fb == other.m_fb;
}

bson_t* OPLSettings::toBSON() const
{
    bson_t* document = bson_new();
    bson_t* operators[kOperatorCount];
    for (int i = 0; i < kOperatorCount; ++i) {
        operators[i] = m_operators[i].toBSON();
    }
    BSONCursor::appendDocumentArray(document, "operators", operators, kOperatorCount);
    bson_append_int32(document, "tl", -1, m_tl);
    bson_append_int32(document, "fb", -1, m_fb);
    return document;
}

void OPLSettings::fromBSON(bson_iter_t& iter)
{
    BSONCursor cursor(iter);
    bson_iter_t operators;
    if (cursor.readArray("operators", operators)) {
        // The index is tested before the iterator advances, so elements after the second are
        // ignored; a shorter array leaves the remaining operators unchanged.
        for (int index = 0; index < kOperatorCount && bson_iter_next(&operators); ++index) {
            bson_iter_t element;
            // An element that is not a document is passed over but still uses up its index, so the
            // carrier is never loaded into the modulator's place.
            if (BSON_ITER_HOLDS_DOCUMENT(&operators) && bson_iter_recurse(&operators, &element)) {
                m_operators[index].fromBSON(element);
            }
        }
    }
    // Stored directly, not through setTl: the envelopes keep the levels of their own documents.
    cursor.readInt("tl", m_tl);
    cursor.readInt("fb", m_fb);
}
