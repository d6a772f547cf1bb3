#include "stream/analysis/capture_aligner.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "format/dif_layout.h"
#include "format/system_layout.h"

namespace tessivox::stream {
namespace {

constexpr int BlocksPerSequence = SequenceBytes / DifBlockBytes;
constexpr int DataStart = 3;  // after the block ID

// A video DIF block is known by its first 24 data bytes: pictures that differ
// differ there, and a dropout's fill shows there too.
constexpr int VideoBytes = 24;

uint64_t HashBlock(const uint8_t* b, int end) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int i = DataStart; i + 8 <= end; i += 8) {
        uint64_t w;
        std::memcpy(&w, b + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    for (int i = DataStart + (end - DataStart) / 8 * 8; i < end; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
    return h;
}

// One byte repeated over the data up to `end`, as a dropout leaves a block.
bool OneByteFill(const uint8_t* b, int end) {
    for (int i = DataStart + 1; i < end; ++i) {
        if (b[i] != b[DataStart]) return false;
    }
    return true;
}

// A 16-bit or 12-bit error code anywhere in the samples of an audio DIF block,
// or its data one repeated word or sample group.
bool AudioDamaged(const uint8_t* b) {
    const uint8_t* d = b + AudioDataStart;
    bool word = true, group = true;
    for (int i = 0; i < AudioDataBytes; i += 2) {
        if (d[i] == 0x80 && d[i + 1] == 0x00) return true;
        if (i >= 2 && (d[i] != d[0] || d[i + 1] != d[1])) word = false;
    }
    for (int i = 0; i < AudioDataBytes; i += 3) {
        if ((d[i] == 0x80 && (d[i + 2] >> 4) == 0) || (d[i + 1] == 0x80 && (d[i + 2] & 0xF) == 0)) return true;
        if (i >= 3 && (d[i] != d[0] || d[i + 1] != d[1] || d[i + 2] != d[2])) group = false;
    }
    return word || group;
}

struct BlockId {
    BlockKind kind;
    uint8_t section;  // the section type its ID carries
    uint8_t number;   // its DIF block number within the sequence
};

constexpr BlockKind KindAt(int k) {
    if (k == 0) return BlockKind::Header;
    if (k < 3) return BlockKind::Subcode;
    if (k < 6) return BlockKind::Vaux;
    return (k - 6) % 16 == 0 ? BlockKind::Audio : BlockKind::Video;
}

constexpr std::array<BlockId, BlocksPerSequence> MakeBlockIds() {
    std::array<BlockId, BlocksPerSequence> ids{};
    for (int k = 0; k < BlocksPerSequence; ++k) {
        const BlockKind kind = KindAt(k);
        int number = 0;
        if (kind == BlockKind::Subcode) number = k - 1;
        if (kind == BlockKind::Vaux) number = k - 3;
        if (kind == BlockKind::Audio) number = (k - 6) / 16;
        if (kind == BlockKind::Video) number = (k - 6) - (k - 6) / 16 - 1;
        ids[k] = {kind, static_cast<uint8_t>(kind), static_cast<uint8_t>(number)};
    }
    return ids;
}

constexpr auto BlockIds = MakeBlockIds();
static_assert(BlockIds[6].kind == BlockKind::Audio && BlockIds[7].number == 0 && BlockIds[149].number == 134);

int64_t TimecodeFrames(const Timecode& tc) {
    return ((tc.hours * 60 + tc.minutes) * 60 + tc.seconds) * 30 + tc.frames;
}

}  // namespace

BlockKind KindOfBlock(int index) { return BlockIds[index % BlocksPerSequence].kind; }

FrameFingerprint FingerprintFrame(const uint8_t* frame, int system, const Timecode& tc, const Recorded& rec) {
    FrameFingerprint f;
    f.system = system;
    const int blocks = LayoutFor(system).frameBytes / DifBlockBytes;
    f.hash.resize(static_cast<size_t>(blocks));
    f.damaged.resize(static_cast<size_t>(blocks));
    for (int i = 0; i < blocks; ++i) {
        const uint8_t* b = frame + static_cast<std::ptrdiff_t>(i) * DifBlockBytes;
        const BlockId& id = BlockIds[i % BlocksPerSequence];
        const int end = id.kind == BlockKind::Video ? DataStart + VideoBytes : DifBlockBytes;
        f.hash[i] = HashBlock(b, end);
        const bool bad = (b[0] >> 5) != id.section || b[2] != id.number ||
                         (id.kind == BlockKind::Audio ? AudioDamaged(b) : OneByteFill(b, end));
        f.damaged[i] = bad;
        f.damagedBlocks += bad;
    }
    f.tc = tc;
    f.rec = rec;
    return f;
}

bool SameTapeFrame(const FrameFingerprint& a, const FrameFingerprint& b) {
    if (a.system != b.system) return false;
    int compared[5] = {}, agreed[5] = {};
    const size_t n = a.hash.size();
    // Subcode first: most frames that differ differ there, and the walk stops early.
    for (size_t s = 0; s < n; s += BlocksPerSequence) {
        for (size_t i = s + 1; i < s + 3; ++i) {
            if (a.damaged[i] || b.damaged[i]) continue;
            ++compared[1];
            agreed[1] += a.hash[i] == b.hash[i];
        }
    }
    if (compared[1] > 0 && 2 * agreed[1] < compared[1]) return false;
    for (size_t i = 0; i < n; ++i) {
        const int k = static_cast<int>(BlockIds[i % BlocksPerSequence].kind);
        if (k == 1 || a.damaged[i] || b.damaged[i]) continue;
        ++compared[k];
        agreed[k] += a.hash[i] == b.hash[i];
    }
    int total = 0;
    for (int k = 1; k < 5; ++k) total += compared[k];
    if (total == 0) return false;
    const auto atLeast = [&](int k, int num, int den) { return compared[k] == 0 || agreed[k] * den >= compared[k] * num; };
    return atLeast(2, 1, 2) && atLeast(3, 1, 2) && atLeast(4, 1, 4);
}

CaptureAligner::CaptureAligner(int captures, size_t window)
    : window_(window), pending_(static_cast<size_t>(captures)), ended_(static_cast<size_t>(captures), false) {}

void CaptureAligner::Push(int i, int64_t number, FrameFingerprint fingerprint) {
    pending_[i].push_back(Entry{number, std::move(fingerprint)});
}

int CaptureAligner::Find(const FrameFingerprint& f, int j) const {
    for (size_t p = 0; p < pending_[j].size(); ++p) {
        if (SameTapeFrame(f, pending_[j][p].fp)) return static_cast<int>(p);
    }
    return -1;
}

bool CaptureAligner::Earlier(int i, int j) const {
    // The nearest frame both hold: the capture with more frames before it starts earlier.
    const std::deque<Entry>& a = pending_[i];
    const std::deque<Entry>& b = pending_[j];
    for (size_t sum = 1; sum < a.size() + b.size(); ++sum) {
        for (size_t p = sum < b.size() ? 0 : sum - b.size() + 1; p <= sum && p < a.size(); ++p) {
            if (SameTapeFrame(a[p].fp, b[sum - p].fp)) {
                if (p != sum - p) return p > sum - p;
                sum = a.size() + b.size();
                break;
            }
        }
    }
    const FrameFingerprint& x = a.front().fp;
    const FrameFingerprint& y = b.front().fp;
    if (x.tc.present && y.tc.present && x.rec.SameDate(y.rec)) return TimecodeFrames(x.tc) < TimecodeFrames(y.tc);
    return i < j;
}

bool CaptureAligner::Next(TapeFrame& out) {
    const int n = static_cast<int>(pending_.size());
    std::vector<int> heads;
    for (int i = 0; i < n; ++i) {
        if (Wants(i)) return false;
        if (!pending_[i].empty()) heads.push_back(i);
    }
    if (heads.empty()) return false;
    std::vector<std::vector<int>> pos(static_cast<size_t>(n), std::vector<int>(static_cast<size_t>(n), -1));
    for (int i : heads) {
        for (int j : heads) {
            if (i != j) pos[i][j] = Find(pending_[i].front().fp, j);
        }
    }
    // A head that another capture holds further on is not the next tape frame.
    std::vector<int> candidates;
    for (int i : heads) {
        bool later = false;
        for (int j : heads) later = later || (j != i && pos[i][j] > 0);
        if (!later) candidates.push_back(i);
    }
    if (candidates.empty()) candidates = heads;
    int c = candidates.front();
    for (int k : candidates) {
        if (k != c && pos[c][k] != 0 && Earlier(k, c)) c = k;
    }
    const FrameFingerprint& chosen = pending_[c].front().fp;
    out.copies.assign(static_cast<size_t>(n), -1);
    out.taken.assign(static_cast<size_t>(n), 0);
    for (int j : heads) {
        if (j != c && pos[c][j] != 0) continue;
        out.copies[j] = pending_[j].front().number;
        size_t taken = 1;
        // A deck that repeated the frame: the repeat counts once.
        while (taken < pending_[j].size() && SameTapeFrame(chosen, pending_[j][taken].fp)) ++taken;
        out.taken[j] = static_cast<int>(taken);
    }
    for (int j = 0; j < n; ++j) {
        for (int t = 0; t < out.taken[j]; ++t) pending_[j].pop_front();
    }
    return true;
}

}  // namespace tessivox::stream
