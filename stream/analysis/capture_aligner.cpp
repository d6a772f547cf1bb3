#include "stream/analysis/capture_aligner.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "format/dif_layout.h"
#include "format/system_layout.h"

namespace tessivox::stream {
namespace {

constexpr int BlocksPerSequence = SequenceBytes / DifBlockBytes;
constexpr int DataStart = 3;  // after the block ID

uint64_t Load(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

uint64_t Mix(uint64_t h, uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 29);
}

// The data of a DIF block that is not video, bytes 3..79: ten words (the last
// two overlap), each times an odd constant of its own, summed and mixed.
uint64_t HashWhole(const uint8_t* b) {
    static constexpr uint64_t Odd[10] = {
        0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0xD6E8FEB86659FD93ull,
        0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull, 0x94D049BB133111EBull, 0xBF58476D1CE4E5B9ull,
        0x27D4EB2F165667C5ull, 0x85EBCA77C2B2AE63ull,
    };
    uint64_t h = 0;
    for (int k = 0; k < 9; ++k) h += Load(b + DataStart + 8 * k) * Odd[k];
    return Mix(h + Load(b + DifBlockBytes - 8) * Odd[9], 0);
}

// One byte repeated over bytes 3..79, as a dropout leaves a block.
bool WholeFilled(const uint8_t* b) { return std::memcmp(b + DataStart, b + DataStart + 1, DifBlockBytes - DataStart - 1) == 0; }

// A 16-bit or 12-bit error code anywhere in the samples of an audio DIF block,
// or its data one repeated word or sample group. Both codes hold a byte 0x80,
// which most blocks lack.
bool AudioDamaged(const uint8_t* b) {
    const uint8_t* d = b + AudioDataStart;
    if (std::memcmp(d, d + 2, AudioDataBytes - 2) == 0 || std::memcmp(d, d + 3, AudioDataBytes - 3) == 0) return true;
    if (!std::memchr(d, 0x80, AudioDataBytes)) return false;
    for (int i = 0; i < AudioDataBytes; i += 2) {
        if (d[i] == 0x80 && d[i + 1] == 0x00) return true;
    }
    for (int i = 0; i < AudioDataBytes; i += 3) {
        if ((d[i] == 0x80 && (d[i + 2] >> 4) == 0) || (d[i + 1] == 0x80 && (d[i + 2] & 0xF) == 0)) return true;
    }
    return false;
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

void FingerprintFrame(const uint8_t* frame, int system, const Timecode& tc, const Recorded& rec, FrameFingerprint& f) {
    f.system = system;
    const int sequences = LayoutFor(system).frameBytes / SequenceBytes;
    f.hash.resize(static_cast<size_t>(sequences * BlocksPerSequence));
    f.damaged.resize(f.hash.size());
    // The sums stay in locals: the marks' byte stores could alias the fingerprint
    // and would keep them in memory.
    uint64_t digest = 0;
    int damagedBlocks = 0;
    for (int s = 0; s < sequences; ++s) {
        const uint8_t* seq = frame + static_cast<std::ptrdiff_t>(s) * SequenceBytes;
        uint64_t* hash = f.hash.data() + s * BlocksPerSequence;
        uint8_t* damaged = f.damaged.data() + s * BlocksPerSequence;
        for (int k = 0; k < BlocksPerSequence; ++k) {
            const uint8_t* b = seq + k * DifBlockBytes;
            const BlockId& id = BlockIds[k];
            bool bad = (b[0] >> 5) != id.section || b[2] != id.number;
            uint64_t h;
            if (id.kind == BlockKind::Video) {
                // A video DIF block is known by its first 24 data bytes: pictures that
                // differ differ there, and a dropout's fill shows there too.
                const uint64_t w0 = Load(b + DataStart), w1 = Load(b + DataStart + 8), w2 = Load(b + DataStart + 16);
                h = Mix(w0 * 0x9E3779B97F4A7C15ull ^ w1 * 0xC2B2AE3D27D4EB4Full, w2);
                bad = bad || (w0 == w1 && w1 == w2 && w0 == 0x0101010101010101ull * b[DataStart]);
            } else {
                h = HashWhole(b);
                bad = bad || (id.kind == BlockKind::Audio ? AudioDamaged(b) : WholeFilled(b));
            }
            hash[k] = h;
            damaged[k] = bad;
            damagedBlocks += bad;
            digest += h ^ bad;
        }
    }
    f.digest = digest;
    f.damagedBlocks = damagedBlocks;
    f.tc = tc;
    f.rec = rec;
}

namespace {

enum class Verdict { Different, Same, SameByLabels };

// Same: the blocks sound in both agree, the picture or the sound among them;
// SameByLabels: only subcode and VAUX could be compared, and they agree.
Verdict Compare(const FrameFingerprint& a, const FrameFingerprint& b) {
    if (a.system != b.system) return Verdict::Different;
    // Most copies are whole and alike.
    if (a.digest == b.digest && a.damagedBlocks == 0 && b.damagedBlocks == 0 && a.hash == b.hash) return Verdict::Same;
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
    const auto atLeast = [&](int k, int num, int den) { return compared[k] == 0 || agreed[k] * den >= compared[k] * num; };
    if (!atLeast(1, 1, 2)) return Verdict::Different;
    const auto tally = [&](size_t i, int kind) {
        if (a.damaged[i] || b.damaged[i]) return;
        ++compared[kind];
        agreed[kind] += a.hash[i] == b.hash[i];
    };
    // VAUX and audio next, before the many video blocks.
    for (size_t s = 0; s < n; s += BlocksPerSequence) {
        for (size_t k = 3; k < 6; ++k) tally(s + k, 2);
        for (size_t k = 6; k < BlocksPerSequence; k += 16) tally(s + k, 3);
    }
    if (!(atLeast(2, 1, 2) && atLeast(3, 1, 2))) return Verdict::Different;
    for (size_t s = 0; s < n; s += BlocksPerSequence) {
        for (size_t k = 7; k < BlocksPerSequence; ++k) {
            if ((k - 6) % 16 != 0) tally(s + k, 4);
        }
    }
    int total = 0;
    for (int k = 1; k < 5; ++k) total += compared[k];
    if (total == 0 || !atLeast(4, 1, 4)) return Verdict::Different;
    return compared[3] + compared[4] > 0 ? Verdict::Same : Verdict::SameByLabels;
}

}  // namespace

bool SameTapeFrame(const FrameFingerprint& a, const FrameFingerprint& b) { return Compare(a, b) != Verdict::Different; }

CaptureAligner::CaptureAligner(int captures, size_t window)
    : window_(window),
      pending_(static_cast<size_t>(captures)),
      ended_(static_cast<size_t>(captures), false),
      searching_(static_cast<size_t>(captures), false) {}

bool CaptureAligner::Wanting() const {
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (Wants(static_cast<int>(i))) return true;
    }
    return false;
}

void CaptureAligner::Push(int i, int64_t number, const FrameFingerprint& fingerprint) {
    pending_[i].push_back(Entry{number, fingerprint});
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
    const size_t na = std::min(a.size(), window_), nb = std::min(b.size(), window_);
    for (size_t sum = 1; sum < na + nb; ++sum) {
        for (size_t p = sum < nb ? 0 : sum - nb + 1; p <= sum && p < na; ++p) {
            if (SameTapeFrame(a[p].fp, b[sum - p].fp)) {
                if (p != sum - p) return p > sum - p;
                sum = na + nb;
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
            // Copies are alike both ways: two heads found alike are not compared again.
            if (i != j) pos[i][j] = j < i && pos[j][i] == 0 ? 0 : Find(pending_[i].front().fp, j);
        }
    }
    // Captures neither of which holds the other's head are read further, and asked again.
    std::vector<bool> lost(static_cast<size_t>(n), false);
    for (int i : heads) {
        for (int j : heads) {
            if (i < j && pos[i][j] < 0 && pos[j][i] < 0) lost[i] = lost[j] = true;
        }
    }
    bool more = false;
    for (int i = 0; i < n; ++i) {
        searching_[i] = lost[i];
        more = more || Wants(i);
    }
    if (more) return false;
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
        // A deck that repeated the frame: the repeat counts once. A frame known by
        // its labels alone (its picture and sound lost) is no repeat.
        while (taken < pending_[j].size() && Compare(chosen, pending_[j][taken].fp) == Verdict::Same) ++taken;
        out.taken[j] = static_cast<int>(taken);
    }
    for (int j = 0; j < n; ++j) {
        for (int t = 0; t < out.taken[j]; ++t) pending_[j].pop_front();
    }
    return true;
}

}  // namespace tessivox::stream
