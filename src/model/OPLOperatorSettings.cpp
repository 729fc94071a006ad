/*
 * Compares, saves and loads one user-tone operator. The envelope is nested as a document of its
 * own under "envelope", written and read by its own class, and the operator's remaining fields
 * follow beside it in the same order both ways.
 */
#include "model/OPLOperatorSettings.h"

#include "model/BSONCursor.h"

bool OPLOperatorSettings::operator==(const OPLOperatorSettings& other) const
{
    // The envelope takes part through its own operator==, so a field added there counts here too.
    return m_envelope == other.m_envelope && m_am == other.m_am && m_vib == other.m_vib && m_ksr == other.m_ksr
        && m_multi == other.m_multi && m_ksl == other.m_ksl && m_d == other.m_d;
}

bson_t* OPLOperatorSettings::toBSON() const
{
    bson_t* document = bson_new();
    BSONCursor::appendDocument(document, "envelope", m_envelope.toBSON());
    bson_append_bool(document, "am", -1, m_am);
    bson_append_bool(document, "vib", -1, m_vib);
    bson_append_bool(document, "ksr", -1, m_ksr);
    bson_append_int32(document, "multi", -1, m_multi);
    bson_append_int32(document, "ksl", -1, m_ksl);
    bson_append_bool(document, "d", -1, m_d);
    return document;
}

void OPLOperatorSettings::fromBSON(bson_iter_t& iter)
{
    BSONCursor cursor(iter);
    bson_iter_t envelope;
    // The envelope reads from its own iterator, so its keys, such as "ar", cannot be mixed up with
    // the operator's.
    if (cursor.readDocument("envelope", envelope)) {
        m_envelope.fromBSON(envelope);
    }
    cursor.readBool("am", m_am);
    cursor.readBool("vib", m_vib);
    cursor.readBool("ksr", m_ksr);
    cursor.readInt("multi", m_multi);
    cursor.readInt("ksl", m_ksl);
    cursor.readBool("d", m_d);
}
