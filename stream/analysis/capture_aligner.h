// Several captures of one tape put into one timeline of tape frames. Each frame
// is known by a fingerprint of its DIF blocks (a hash of each block's data, of
// a video block's first 24 data bytes, the blocks that look damaged marked); two
// frames are copies of one tape frame when their subcode (timecode), VAUX, audio
// and video blocks agree where both are sound.
// The captures are read with a bounded look-ahead: a tape frame is settled once
// every capture still running holds `window` frames beyond it. Two captures
// whose next frames neither finds in the other's look-ahead have lost their
// sync (one skipped frames, or carried a long run of junk): both are then read
// up to `SearchWindows` look-aheads on, to find by content where one takes up
// the other again; past that the timecode, else the input order, decides.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "stream/analysis/frame_labels.h"

namespace tessivox::stream {

enum class BlockKind : uint8_t { Header, Subcode, Vaux, Audio, Video };

struct FrameFingerprint {
    int system = 0;
    std::vector<uint64_t> hash;    // one per DIF block, in frame order
    std::vector<uint8_t> damaged;  // 1: filled with one value, a wrong block ID, or audio holding the error code
    int damagedBlocks = 0;
    uint64_t digest = 0;           // the sum of every block's hash and mark
    Timecode tc;
    Recorded rec;
};

// The kind of DIF block `index` of a frame (150 blocks a DIF sequence).
BlockKind KindOfBlock(int index);
// `tc`, `rec`: the frame's labels, as ReadTimecode and ReadRecorded give them;
// `into`'s buffers are reused.
void FingerprintFrame(const uint8_t* frame, int system, const Timecode& tc, const Recorded& rec, FrameFingerprint& into);
// Whether `a` and `b` are two copies of one tape frame.
bool SameTapeFrame(const FrameFingerprint& a, const FrameFingerprint& b);

// One tape frame: per capture, its frame number there or -1; and how many
// frames each capture's head gives up for it (its copy and the repeats of it).
struct TapeFrame {
    std::vector<int64_t> copies;
    std::vector<int> taken;
};

class CaptureAligner {
public:
    static constexpr size_t SearchWindows = 4;

    explicit CaptureAligner(int captures, size_t window = 32);
    // Whether capture `i` should be given its next frame before Next can settle one.
    bool Wants(int i) const {
        return !ended_[i] && pending_[i].size() < (searching_[i] ? SearchWindows * window_ : window_);
    }
    // Whether any capture wants its next frame.
    bool Wanting() const;
    // `fingerprint` is held by reference until Next gives the tape frame that takes it.
    void Push(int i, int64_t number, const FrameFingerprint& fingerprint);
    void End(int i) { ended_[i] = true; }
    // The next tape frame, once it can be settled; false while a capture wants
    // frames, or when all have ended and nothing is left.
    bool Next(TapeFrame& out);

private:
    struct Entry {
        int64_t number;
        const FrameFingerprint& fp;
    };
    // Position of the first frame of capture `j` that is a copy of `f`, or -1.
    int Find(const FrameFingerprint& f, int j) const;
    // Whether capture i's head comes before capture j's when neither holds the other's.
    bool Earlier(int i, int j) const;

    size_t window_;
    std::vector<std::deque<Entry>> pending_;
    std::vector<bool> ended_;
    std::vector<bool> searching_;  // read past the look-ahead to find its place again
};

}  // namespace tessivox::stream
