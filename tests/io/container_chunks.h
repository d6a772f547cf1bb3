// Checks shared by the container input tests: the frame chunks a container
// gave against the raw DV it was muxed from, and a source given up after its
// first chunk.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stream/input/dv_input.h"
#include "stream/input/input_chunks.h"

namespace containerchunks {

inline void ExpectFramesOf(const std::vector<tessivox::stream::Chunk>& frames, const std::vector<uint8_t>& raw) {
    ASSERT_EQ(frames.size() * 144000, raw.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(std::equal(frames[i].bytes, frames[i].bytes + 144000, raw.begin() + static_cast<std::ptrdiff_t>(i * 144000)))
            << "frame " << i;
    }
}

inline void GiveUpAfterOneChunk(const std::string& path) {
    auto in = tessivox::stream::DvInput::Open(path);
    auto early = tessivox::stream::ChunksOf(*in);
    tessivox::stream::Chunk c;
    ASSERT_TRUE(early->Next(c));
    early.reset();
}

}  // namespace containerchunks
