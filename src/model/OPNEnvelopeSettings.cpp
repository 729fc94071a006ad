/*
 * Compares, saves and loads the envelope of one YM2612 operator as six 32-bit integers, with the
 * keys read in the order they are written.
 */
#include "model/OPNEnvelopeSettings.h"

#include "model/BSONCursor.h"

bool OPNEnvelopeSettings::operator==(const OPNEnvelopeSettings& other) const
{
    return m_ar == other.m_ar && m_t1l == other.m_t1l && m_d1r == other.m_d1r && m_t2l == other.m_t2l
        && m_d2r == other.m_d2r && m_rr == other.m_rr;
}

bson_t* OPNEnvelopeSettings::toBSON() const
{
    // The caller owns the new document. The -1 after each key tells libbson to measure the key's
    // length itself.
    bson_t* document = bson_new();
    bson_append_int32(document, "ar", -1, m_ar);
    bson_append_int32(document, "t1l", -1, m_t1l);
    bson_append_int32(document, "d1r", -1, m_d1r);
    bson_append_int32(document, "t2l", -1, m_t2l);
    bson_append_int32(document, "d2r", -1, m_d2r);
    bson_append_int32(document, "rr", -1, m_rr);
    return document;
}

void OPNEnvelopeSettings::fromBSON(bson_iter_t& iter)
{
    // Values are stored without a range check here, so one outside the chip's ranges also takes
    // the display fractions outside 0 to 1.
    BSONCursor cursor(iter);
    cursor.readInt("ar", m_ar);
    cursor.readInt("t1l", m_t1l);
    cursor.readInt("d1r", m_d1r);
    cursor.readInt("t2l", m_t2l);
    cursor.readInt("d2r", m_d2r);
    cursor.readInt("rr", m_rr);
}
