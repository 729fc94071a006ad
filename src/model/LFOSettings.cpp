/*
 * Stores the two LFO sensitivities as int32 elements, ams before fms, and reads them back in the
 * same order.
 */
#include "model/LFOSettings.h"

#include "model/BSONCursor.h"

bson_t* LFOSettings::toBSON() const
{
    bson_t* document = bson_new();
    bson_append_int32(document, "ams", -1, m_ams);
    bson_append_int32(document, "fms", -1, m_fms);
    return document;
}

void LFOSettings::fromBSON(bson_iter_t& iter)
{
    BSONCursor cursor(iter);
    cursor.readInt32("ams", m_ams);
    cursor.readInt32("fms", m_fms);
}
