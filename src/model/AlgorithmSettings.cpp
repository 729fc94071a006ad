/*
 * Stores the two patch numbers as int32 elements under fixed keys.
 */
#include "model/AlgorithmSettings.h"

#include "model/BSONCursor.h"

// The caller owns the new document and frees it with bson_destroy.
bson_t* AlgorithmSettings::toBSON() const
{
    bson_t* document = bson_new();
    bson_append_int32(document, "algorithm", -1, m_algorithm);
    bson_append_int32(document, "feedback", -1, m_feedback);
    return document;
}

void AlgorithmSettings::fromBSON(bson_iter_t& iter)
{
    BSONCursor cursor(iter);
    cursor.readInt32("algorithm", m_algorithm);
    cursor.readInt32("feedback", m_feedback);
}
