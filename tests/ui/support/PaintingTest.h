// The fixture of tests that watch a widget paint: Qt's warnings are collected while each test runs, and a
// paint that recursed, which Qt reports only as a warning, fails the test at its end.
#pragma once

#include "WindowTest.h"

class PaintingTest : public WindowTest
{
protected:
    void SetUp() override;
    // Derived fixtures destroy their widgets before calling this, so that their last paints are watched too.
    void TearDown() override;
};
