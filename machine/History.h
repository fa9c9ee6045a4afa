// The machine's recorded past: checkpoints of its state every `interval`
// instructions, each with the memory blocks that were first written after
// it, as they were before that write. Going back restores the latest
// checkpoint at or before the target (its blocks and those of every later
// one, newest first) and runs forward again to the target; the run is
// deterministic because the environment keeps the input and clock readings
// it gave. Its cost grows with what the program writes, not with the size
// of memory, and its memory is bounded: past `limit` bytes the oldest
// checkpoints are forgotten.
#pragma once

#include "Environment.h"
#include "RiscV.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class History final : public RiscV::Recorder {
public:
    static constexpr uint32_t blockSize = 1u << blockBits;
    // Instructions between two checkpoints: going back runs at most this
    // many forward again.
    static constexpr uint64_t interval = 16384;
    static constexpr size_t defaultLimit = size_t(256) << 20;

    // The state beside memory that a checkpoint keeps.
    struct State {
        uint32_t pc = 0;
        uint32_t x[32] = {};
        env::Environment::State environment;
        bool exited = false;
        int32_t status = 0;
        uint32_t breakAt = 0;
        bool videoShown = false;
        int32_t videoLeft = 0, videoTop = 0;
    };

    History() = default;
    History(const History &) = delete;
    History &operator=(const History &) = delete;

    // The memory recorded; flags for each of its blocks. No memory: none.
    void attach(char *memory, uint32_t size);
    // Everything recorded is forgotten; the next step starts anew.
    void clear();

    // Completed instructions since the history began: where the next
    // checkpoint is due, less the instructions until then. A step counts
    // down before it runs, and takes the checkpoint when the count goes
    // below 0 (one test of one counter); a step that did not complete
    // counts back up.
    uint64_t position() const { return nextCheckpoint - uint64_t(untilCheckpoint); }
    uint64_t nextCheckpoint = 0;
    int64_t untilCheckpoint = 0;
    void uncount() { ++untilCheckpoint; }

    bool empty() const { return checkpoints.empty(); }
    // The earliest position that can be gone back to.
    uint64_t start() const { return checkpoints.empty() ? position() : checkpoints.front().at; }
    // A new checkpoint with `state` at the current position, from a step
    // that found it due and counts itself after it; the oldest are
    // forgotten while the history is over its limit. Returns the oldest
    // kept, whose environment state says which logs to keep.
    const State &checkpoint(const State &state);

    // The latest checkpoint at or before `target` (which start() must not
    // exceed): memory is put back as it was there, and everything later
    // forgotten. `flag` is told each range put back. Returns its state.
    template <typename Flag> const State &restore(uint64_t target, Flag flag) {
        size_t i = checkpoints.size() - 1;
        while (i > 0 && checkpoints[i].at > target)
            --i;
        clearFlags(checkpoints.back());
        for (size_t j = checkpoints.size(); j-- > i;) {
            const Checkpoint &c = checkpoints[j];
            for (size_t k = 0; k < c.blocks.size(); ++k) {
                const uint32_t at = c.blocks[k] << blockBits;
                const uint32_t n = std::min<uint32_t>(blockSize, size - at);
                std::memcpy(memory + at, c.data.data() + k * blockSize, n);
                flag(at, n);
            }
        }
        while (checkpoints.size() > i + 1) {
            bytesUsed -= cost(checkpoints.back());
            checkpoints.pop_back();
        }
        Checkpoint &c = checkpoints.back();
        bytesUsed -= cost(c);
        c.blocks.clear();
        c.data.clear();
        bytesUsed += cost(c);
        nextCheckpoint = c.at + interval;
        untilCheckpoint = int64_t(interval);
        return c.state;
    }

    // The position of the latest checkpoint before `position`, if any.
    std::optional<uint64_t> checkpointBefore(uint64_t at) const;

    void save(uint32_t address, uint32_t n) override;

    // Bytes held: checkpoints and saved blocks (the block flags, one byte
    // per 64 bytes of memory, are apart and touched only where written).
    size_t bytes() const { return bytesUsed; }
    size_t limit = defaultLimit;

private:
    struct Checkpoint {
        uint64_t at = 0;
        State state;
        std::vector<uint32_t> blocks; // first written since `at`, in that order
        std::vector<char> data;       // their bytes before that write, blockSize each
    };
    static size_t cost(const Checkpoint &c) {
        return sizeof(Checkpoint) +
               c.state.environment.files.size() * sizeof(env::Environment::File) +
               c.blocks.capacity() * sizeof(uint32_t) + c.data.capacity();
    }
    void clearFlags(const Checkpoint &c);

    struct FreeFlags {
        void operator()(uint8_t *p) const noexcept { std::free(p); }
    };
    std::unique_ptr<uint8_t[], FreeFlags> flags;
    char *memory = nullptr;
    uint32_t size = 0;
    std::deque<Checkpoint> checkpoints;
    size_t bytesUsed = 0;
};
