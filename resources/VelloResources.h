#pragma once

// The embedded files (":/templates/...", ":/factory/...", ":/icons/...", ":/rozevu/..."). They live in a
// static library, whose registration code a linker drops unless something refers to it: every program that
// reads them calls init() once before the first use.
namespace VelloResources {

void init();

} // namespace VelloResources
