// The precompiled part every test shares: GoogleTest and the standard library. Tests of the chip cores
// use it alone, since Qt's keyword macros (`slots`) must not reach their headers.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
