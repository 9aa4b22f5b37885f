// The entry point every fuzz target defines: libFuzzer calls it in the fuzz build, and
// replay_main.cpp feeds it the kept inputs in every other build.
#pragma once

#include <cstddef>
#include <cstdint>

// Returns 0; a fault in the code under test shows as a crash, a sanitizer report or an abort.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
