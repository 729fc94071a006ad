/*
 * Compares, saves and loads one YM2612 operator: a nested envelope document, handled by the
 * envelope's own class, followed by the operator's own fields.
 */
#include "model/OPNOperatorSettings.h"

#include "model/BSONCursor.h"

bool OPNOperatorSettings::operator==(const OPNOperatorSettings& other) const
{
    return m_envelope == other.m_envelope && m_rs == other.m_rs && m_mul == other.m_mul && m_dt == other.m_dt
        && m_am == other.m_am;
}

bson_t* OPNOperatorSettings::toBSON() const
{
    bson_t* document = bson_new();
    // The envelope goes first, and fromBSON asks for it first; keep the two sequences alike when
    // adding a key.
    BSONCursor::appendDocument(document, "envelope", m_envelope.toBSON());
    bson_append_int32(document, "mul", -1, m_mul);
    bson_append_int32(document, "dt", -1, m_dt);
    bson_append_int32(document, "rs", -1, m_rs);
    bson_append_bool(document, "am", -1, m_am);
    return document;
}

void OPNOperatorSettings::fromBSON(bson_iter_t& iter)
{
    BSONCursor cursor(iter);
    bson_iter_t envelope;
    if (cursor.readDocument("envelope", envelope)) {
        // Runs only when the nested document was found; otherwise the envelope keeps its present
        // values.
        m_envelope.fromBSON(envelope);
    }
    cursor.readInt("mul", m_mul);
    cursor.readInt("dt", m_dt);
    cursor.readInt("rs", m_rs);
    cursor.readBool("am", m_am);
}
