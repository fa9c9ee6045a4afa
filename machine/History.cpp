#include "History.h"

#include "Exception.h"

#include <algorithm>

void History::attach(char *mem, uint32_t memSize) {
    clear();
    memory = mem;
    size = mem != nullptr ? memSize : 0;
    // calloc: the flags of blocks never written cost no memory.
    const size_t blocks = (size_t(size) >> blockBits) + 2;
    flags.reset(static_cast<uint8_t *>(std::calloc(blocks, 1)));
    if (!flags) throw Exception("Cannot allocate the history's flags");
    saved = flags.get();
}

void History::clear() {
    if (!checkpoints.empty()) clearFlags(checkpoints.back());
    checkpoints.clear();
    bytesUsed = 0;
    nextCheckpoint = 0;
    untilCheckpoint = 0;
}

void History::clearFlags(const Checkpoint &c) {
    for (uint32_t b : c.blocks)
        flags[b] = 0;
}

const History::State &History::checkpoint(const State &state) {
    if (!checkpoints.empty()) {
        clearFlags(checkpoints.back());
        // The last interval's vectors grew by doubling: keep only what they hold.
        Checkpoint &last = checkpoints.back();
        bytesUsed -= cost(last);
        last.blocks.shrink_to_fit();
        last.data.shrink_to_fit();
        bytesUsed += cost(last);
    }
    // The step that found it due has counted itself (to -1).
    const uint64_t at = nextCheckpoint + uint64_t(untilCheckpoint + 1);
    checkpoints.push_back(Checkpoint{at, state, {}, {}});
    bytesUsed += cost(checkpoints.back());
    nextCheckpoint = at + interval;
    untilCheckpoint = int64_t(interval) - 1;
    while (bytesUsed > limit && checkpoints.size() > 1) {
        bytesUsed -= cost(checkpoints.front());
        checkpoints.pop_front();
    }
    return checkpoints.front().state;
}

std::optional<uint64_t> History::checkpointBefore(uint64_t at) const {
    auto it = std::lower_bound(checkpoints.begin(), checkpoints.end(), at,
                               [](const Checkpoint &c, uint64_t p) { return c.at < p; });
    if (it == checkpoints.begin()) return std::nullopt;
    return std::prev(it)->at;
}

void History::save(uint32_t address, uint32_t n) {
    if (checkpoints.empty() || n == 0) return;
    Checkpoint &c = checkpoints.back();
    const size_t before = cost(c);
    for (uint32_t b = address >> blockBits; b <= (address + n - 1) >> blockBits; ++b) {
        if (flags[b]) continue;
        flags[b] = 1;
        c.blocks.push_back(b);
        const uint32_t at = b << blockBits;
        const size_t end = c.data.size();
        c.data.resize(end + blockSize);
        std::memcpy(c.data.data() + end, memory + at, std::min<uint32_t>(blockSize, size - at));
    }
    bytesUsed += cost(c) - before;
    // Over the limit: a checkpoint before the next instruction forgets the
    // oldest (all but this one, which the instruction needs).
    if (bytesUsed > limit) {
        nextCheckpoint = position();
        untilCheckpoint = 0;
    }
}
