/*
 * Value type for two patch numbers, both 0 by default, that compares by content and converts to
 * and from BSON.
 */
#pragma once

#include "model/Settings.h"

// The YM2612 algorithm number and operator 1 feedback of a patch.
class AlgorithmSettings : public Settings
{
public:
    AlgorithmSettings() = default;
    // Declaring the copies suppresses implicit moves, so an rvalue is copied too.
    AlgorithmSettings(const AlgorithmSettings&) = default;
    AlgorithmSettings& operator=(const AlgorithmSettings&) = default;
    ~AlgorithmSettings() override = default;

    // 0-7.
    int algorithm() const { return m_algorithm; }
    // The chip's FB field, 0-7.
    int feedback() const { return m_feedback; }
    // Stores the value unchecked; the caller keeps it within 0-7.
    void setAlgorithm(int algorithm) { m_algorithm = algorithm; }
    void setFeedback(int feedback) { m_feedback = feedback; }

    bool operator==(const AlgorithmSettings& other) const
    {
        return m_algorithm == other.m_algorithm && m_feedback == other.m_feedback;
    }
    // Negates ==, so the two cannot disagree.
    bool operator!=(const AlgorithmSettings& other) const { return !(*this == other); }

    bson_t* toBSON() const override;
    // int32 elements only.
    void fromBSON(bson_iter_t& iter) override;

private:
    int m_algorithm = 0;
    int m_feedback = 0;
};
