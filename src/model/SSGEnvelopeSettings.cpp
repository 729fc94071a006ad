/*
 * Turns the four envelope shape bits into a BSON document of their own and back.
 */
#include "model/SSGEnvelopeSettings.h"

#include "model/BSONCursor.h"

bson_t* SSGEnvelopeSettings::toBSON() const
{
    bson_t* document = bson_new();
    bson_append_bool(document, "cont", -1, m_cont);
    bson_append_bool(document, "att", -1, m_att);
    bson_append_bool(document, "alt", -1, m_alt);
    bson_append_bool(document, "hold", -1, m_hold);
    return document;
}

void SSGEnvelopeSettings::fromBSON(bson_iter_t& iter)
{
    BSONCursor cursor(iter);
    // Same key order as in toBSON, since a key behind the cursor is not found.
    cursor.readBool("cont", m_cont);
    cursor.readBool("att", m_att);
    cursor.readBool("alt", m_alt);
    cursor.readBool("hold", m_hold);
}
