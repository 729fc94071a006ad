/*
 * Sets up, compares, copies and stores an FM patch. The constructor fills it with a playable
 * default from a table. toBSON writes the base fields, then the operators, the algorithm and the
 * LFO part, and fromBSON asks for them in that same order, passing each nested document to the
 * part that owns it.
 */
#include "model/FMChannelSettings.h"

#include "model/BSONCursor.h"

FMChannelSettings::FMChannelSettings()
{
    // Rows are filled by position: the third gives operator 3 mul 2, ar 31 and t1l 48.
    struct Operator {
        int mul, ar, t1l, d1r, t2l, d2r, rr;
    };
    // Operators 1 to 4; 2 and 4 are the carriers of algorithm 4.
    constexpr Operator kOperators[kOperatorCount] = {
        {1, 31, 40, 10, 4, 3, 7},
        {1, 31, 16, 6, 3, 2, 7},
        {2, 31, 48, 12, 5, 3, 7},
        {1, 31, 16, 6, 3, 2, 7},
    };
    // Only the table's fields are set: dt, rs, feedback and the LFO sensitivities keep their own
    // types' defaults.
    for (int i = 0; i < kOperatorCount; ++i) {
        const Operator& op = kOperators[i];
        m_operators[i].setMul(op.mul);
        OPNEnvelopeSettings& envelope = m_operators[i].envelopeSettings();
        envelope.setAr(op.ar);
        envelope.setT1l(op.t1l);
        envelope.setD1r(op.d1r);
        envelope.setT2l(op.t2l);
        envelope.setD2r(op.d2r);
        envelope.setRr(op.rr);
    }
    m_algorithm.setAlgorithm(4);
}

bool FMChannelSettings::operator==(const FMChannelSettings& other) const
{
    if (m_algorithm != other.m_algorithm || m_lfo != other.m_lfo) {
        return false;
    }
    for (int i = 0; i < kOperatorCount; ++i) {
        if (m_operators[i] != other.m_operators[i]) {
            return false;
        }
    }
    return true;
}

QString FMChannelSettings::type() const
{
    return QStringLiteral("FM");
}

ChannelSettings* FMChannelSettings::copy() const
{
    // Assignment copies the base fields too, which operator== leaves out. The caller owns the new
    // object.
    auto* settings = new FMChannelSettings;
    *settings = *this;
    return settings;
}

bson_t* FMChannelSettings::toBSON() const
{
    bson_t* document = ChannelSettings::toBSON();
    bson_t* operators[kOperatorCount];
    for (int i = 0; i < kOperatorCount; ++i) {
        operators[i] = m_operators[i].toBSON();
    }
    BSONCursor::appendDocumentArray(document, "operators", operators, kOperatorCount);
    BSONCursor::appendDocument(document, "algorithm", m_algorithm.toBSON());
    BSONCursor::appendDocument(document, "lfo", m_lfo.toBSON());
    return document;
}

void FMChannelSettings::fromBSON(bson_iter_t& iter)
{
    ChannelSettings::fromBSON(iter);
    BSONCursor cursor(iter);
    bson_iter_t operators;
    if (cursor.readArray("operators", operators)) {
        // Element keys are not examined; elements past the fourth are ignored.
        for (int index = 0; index < kOperatorCount && bson_iter_next(&operators); ++index) {
            bson_iter_t element;
            // An element that is not a document still uses up its index: in [document, 5,
            // document] the last one goes to operator 3, and operator 2 keeps its values.
            if (BSON_ITER_HOLDS_DOCUMENT(&operators) && bson_iter_recurse(&operators, &element)) {
                m_operators[index].fromBSON(element);
            }
        }
    }
    bson_iter_t child;
    if (cursor.readDocument("algorithm", child)) {
        m_algorithm.fromBSON(child);
    }
    if (cursor.readDocument("lfo", child)) {
        m_lfo.fromBSON(child);
    }
}
