/*
 * Merges sections flagged as mergeable, holding either fixed-size entries or zero-terminated
 * strings, so that identical entities are stored once and a string that ends a longer one points
 * into it. mergeSections groups the candidate sections by kind and keeps a zero-padded copy of
 * each section's bytes in unmerged. It records the entities into the group's shared lookup and
 * entry list, merges string tails, assigns offsets and rewrites each section's size and image.
 * mergedPlace later uses the unmerged copy and the group's entries to turn an offset in the
 * original bytes into a section and offset in the merged output.
 */
#include "Merge.h"

#include <algorithm>
#include <cstring>

namespace assembler {

namespace {

bool allZero(const std::vector<uint8_t> &bytes, size_t at, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (bytes[at + i] != 0) return false;
    return true;
}

// The entity at `at`: a string with its terminator, or entrySize bytes.
std::string entityAt(const MergeGroup &g, const std::vector<uint8_t> &bytes, size_t at) {
    size_t end = at;
    if (g.strings) {
        // The scan steps one entry at a time until a whole entry is zero. The zero entry that
        // mergeSections appends to unmerged keeps this scan inside the vector at the last string.
        while (!allZero(bytes, end, g.entrySize))
            end += g.entrySize;
        end += g.entrySize;
    } else {
        end += g.entrySize;
    }
    return std::string(reinterpret_cast<const char *>(bytes.data() + at), end - at);
}

// ld's sec_merge_add: an entry for the entity, or the one already there; a
// less aligned copy gives way to a new one.
void add(MergeGroup &g, std::string text, uint32_t alignment, int section) {
    // Entities are keyed by their bytes, terminator included. A new copy that needs more alignment
    // sets the old entry's len and alignment to zero, which later passes read as discarded, and
    // the lookup is repointed to the new entry.
    const auto found = g.lookup.find(text);
    if (found != g.lookup.end()) {
        MergeEntry &old = g.entries[found->second];
        if (old.alignment >= alignment) return;
        old.len = 0;
        old.alignment = 0;
    }
    MergeEntry e;
    e.len = uint32_t(text.size());
    e.alignment = alignment;
    e.section = section;
    e.text = std::move(text);
    g.entries.push_back(std::move(e));
    const auto id = int32_t(g.entries.size() - 1);
    g.lookup[g.entries.back().text] = id;
    g.list.push_back(id);
}

// ld's record_section: the entities of one section, in order.
void record(Assembly &p, MergeGroup &g, int section) {
    const Section &sec = p.sections[section];
    const std::vector<uint8_t> &bytes = sec.unmerged;
    const size_t end = sec.size;
    if (!g.strings) {
        for (size_t at = 0; at < end; at += g.entrySize)
            add(g, entityAt(g, bytes, at), 1, section);
        return;
    }
    const uint64_t mask = (uint64_t(1) << sec.alignPower) - 1;
    bool nul = false;
    for (size_t at = 0; at < end;) {
        uint64_t align = at;
        // align becomes the lowest set bit of the offset, capped at the section alignment. For at
        // 12: 12^11 is 7, plus 1 is 8, shifted is 4. At 0 the value wraps to 0, so it takes
        // mask+1.
        align = ((align ^ (align - 1)) + 1) >> 1;
        if (align == 0 || align > mask) align = mask + 1;
        std::string text = entityAt(g, bytes, at);
        const size_t len = text.size();
        add(g, std::move(text), uint32_t(align), section);
        at += len;
        // Zero entries between strings are skipped. Only the first one at an aligned offset in
        // this section is recorded, as an empty string with the section's alignment.
        while (at < end && allZero(bytes, at, g.entrySize)) {
            if (!nul && !(at & mask)) {
                nul = true;
                add(g, std::string(g.entrySize, '\0'), uint32_t(mask + 1), section);
            }
            at += g.entrySize;
        }
    }
}

// Sorted by the reversed strings, so that a tail comes just before the
// strings it ends (ld's strrevcmp, and strrevcmp_align when every string has
// the same alignment above the entity size).
bool reversedLess(const MergeEntry &a, const MergeEntry &b, bool byTail) {
    if (byTail) {
        // With byTail, entries are first ordered by length modulo the shared alignment, so that
        // only strings whose tails can line up end up next to each other.
        const int tail = int(a.len & (a.alignment - 1)) - int(b.len & (a.alignment - 1));
        if (tail != 0) return tail < 0;
    }
    const uint32_t n = std::min(a.len, b.len);
    for (uint32_t i = 1; i <= n; ++i) {
        const auto x = static_cast<unsigned char>(a.text[a.len - i]);
        const auto y = static_cast<unsigned char>(b.text[b.len - i]);
        if (x != y) return x < y;
    }
    // When one reversed string is a prefix of the other, the shorter sorts first, so bc comes
    // before abc.
    return a.len < b.len;
}

bool isSuffix(const MergeEntry &a, const MergeEntry &b) {
    if (a.len <= b.len) return false;
    return std::memcmp(a.text.data() + (a.len - b.len), b.text.data(), b.len) == 0;
}

// ld's merge_strings: tails merged into longer strings, then offsets.
void mergeStrings(MergeGroup &g) {
    std::vector<int32_t> array;
    uint32_t alignment = 0;
    for (int32_t id : g.list) {
        MergeEntry &e = g.entries[id];
        if (e.alignment == 0) continue;
        array.push_back(id);
        // Lengths drop the terminator while sorting and get it back in the walk below. alignment
        // ends as the value every kept entry shares, or as ~0u once two entries differ.
        e.len -= g.entrySize;
        if (alignment != e.alignment) alignment = alignment == 0 ? e.alignment : ~0u;
    }
    const bool byTail = alignment != ~0u && alignment > g.entrySize;
    std::sort(array.begin(), array.end(), [&](int32_t a, int32_t b) {
        return reversedLess(g.entries[a], g.entries[b], byTail);
    });
    if (!array.empty()) {
        // Walking from the end, e is the last string that was not merged, so every tail in a run
        // points at the longest string. Example: abc and bc sort as bc, abc. bc (len 3) ends abc
        // (len 4), and the gap of 1 passes an alignment of 1, so bc gets suffix = abc and
        // alignment 0.
        int32_t e = array.back();
        g.entries[e].len += g.entrySize;
        for (size_t i = array.size() - 1; i-- > 0;) {
            MergeEntry &cmp = g.entries[array[i]];
            cmp.len += g.entrySize;
            const MergeEntry &longer = g.entries[e];
            if (longer.alignment >= cmp.alignment &&
                !((longer.len - cmp.len) & (cmp.alignment - 1)) && isSuffix(longer, cmp)) {
                cmp.suffix = e;
                cmp.alignment = 0;
            } else {
                e = array[i];
            }
        }
    }
}

// Offsets for the entries kept, section by section in list order.
void place(Assembly &p, MergeGroup &g) {
    // Each section's entries are contiguous in list, so a change of section closes the previous
    // section's size. Offsets restart at zero with a section's first kept entry, which is stored
    // as firstEntry.
    uint64_t size = 0;
    int current = -1;
    for (int32_t id : g.list) {
        MergeEntry &e = g.entries[id];
        if (e.alignment == 0) continue;
        if (e.section != current) {
            if (current >= 0) p.sections[current].size = size;
            current = e.section;
        }
        Section &sec = p.sections[e.section];
        if (sec.firstEntry < 0) {
            sec.firstEntry = id;
            size = 0;
        }
        // The offset rounds up to the entry's alignment: size 5 with alignment 4 gives offset 8.
        size = (size + e.alignment - 1) & ~uint64_t(e.alignment - 1);
        e.index = size;
        size += e.len;
    }
    if (current >= 0) p.sections[current].size = size;
    // Merged strings point into the string they end.
    for (int32_t id : g.list) {
        MergeEntry &e = g.entries[id];
        if (e.alignment != 0 || e.len == 0 || e.suffix < 0) continue;
        const MergeEntry &into = g.entries[e.suffix];
        // A merged string takes its host's section and alignment and starts where the host's last
        // len bytes begin. A host at 8 with len 4 puts a len-3 tail at 9. Its alignment becomes
        // nonzero again here, so emit and mergedPlace also test suffix.
        e.section = into.section;
        e.alignment = into.alignment;
        e.index = into.index + (into.len - e.len);
    }
}

// ld's sec_merge_emit: each kept entry at its alignment, zeros between.
void emit(Assembly &p, MergeGroup &g, int section) {
    Section &sec = p.sections[section];
    sec.image.assign(sec.size, 0);
    if (sec.firstEntry < 0) return;
    uint64_t offset = 0;
    const auto first = std::find(g.list.begin(), g.list.end(), sec.firstEntry);
    for (auto it = first; it != g.list.end(); ++it) {
        const MergeEntry &e = g.entries[*it];
        // The skip test comes before the section test, so a merged string that now names another
        // section is passed over and does not end the walk.
        if (e.len == 0 || (g.strings && e.suffix >= 0) || e.alignment == 0) continue;
        if (e.section != section) break;
        // This uses the same padding as place: offset 5 with alignment 4 adds 3.
        offset += (0 - offset) & (e.alignment - 1);
        std::copy(e.text.begin(), e.text.begin() + e.len, sec.image.begin() + int64_t(offset));
        offset += e.len;
    }
}

bool sameKind(const Section &a, const Section &b) {
    return a.strings == b.strings && a.entrySize == b.entrySize && a.alignPower == b.alignPower;
}

// ld's _bfd_add_merge_section: what it leaves unmerged.
bool mergeable(const Assembly &p, int section) {
    const Section &sec = p.sections[section];
    if (!sec.merge || sec.size == 0 || sec.entrySize == 0 || sec.size % sec.entrySize != 0)
        return false;
    for (const Fixup &f : p.fixups)
        if (f.section == section) return false; // relocations inside: left alone
    // This keeps the shift below in range.
    if (sec.alignPower >= 32) return false;
    const uint64_t align = uint64_t(1) << sec.alignPower;
    const uint64_t entry = sec.entrySize;
    // An entry smaller than the alignment must be a power of two in a string section, and a larger
    // entry must be a multiple of the alignment. Entry 2 with alignment 4 in a string section
    // passes; entry 6 with alignment 4 fails.
    if ((entry < align && ((entry & (entry - 1)) || !sec.strings)) ||
        (entry > align && (entry & (align - 1))))
        return false;
    return true;
}

} // namespace

void mergeSections(Assembly &p, const std::vector<int> &members) {
    std::vector<int> candidates;
    for (int m : members)
        if (mergeable(p, m)) candidates.push_back(m);
    while (!candidates.empty()) {
        // Candidates that match the first one's strings, entrySize and alignPower form a group,
        // and the rest wait for a later pass. The first candidate always joins, so the loop ends.
        const Section &kind = p.sections[candidates.front()];
        std::vector<int> group;
        std::vector<int> rest;
        for (int m : candidates)
            (sameKind(kind, p.sections[m]) ? group : rest).push_back(m);
        candidates = std::move(rest);

        p.mergeGroups.emplace_back();
        const auto index = int32_t(p.mergeGroups.size() - 1);
        MergeGroup &g = p.mergeGroups.back();
        g.strings = kind.strings;
        g.entrySize = kind.entrySize;
        bool padded = true; // every section's size a multiple of its alignment
        for (int m : group) {
            Section &sec = p.sections[m];
            sec.mergeGroup = index;
            sec.unmerged = sec.image;
            // The appended zero entry gives entityAt a terminator past the last byte. mergedPlace
            // subtracts it again to get the original size.
            sec.unmerged.resize(sec.unmerged.size() + g.entrySize, 0);
            record(p, g, m);
            if (sec.size % (uint64_t(1) << sec.alignPower) != 0) padded = false;
        }
        // Sizes are cleared only after every section is recorded, because record reads them. A
        // section left with no kept entry stays at zero.
        for (int m : group)
            p.sections[m].size = 0;
        if (g.strings) mergeStrings(g);
        place(p, g);
        if (padded) {
            // The last section holding entries ends at its alignment.
            for (auto it = group.rbegin(); it != group.rend(); ++it) {
                Section &sec = p.sections[*it];
                if (sec.firstEntry < 0) continue;
                const uint64_t align = uint64_t(1) << sec.alignPower;
                sec.size = (sec.size + align - 1) & ~(align - 1);
                break;
            }
        }
        for (int m : group)
            emit(p, g, m);
    }
}

MergedPlace mergedPlace(const Assembly &p, int section, uint64_t offset) {
    const Section &sec = p.sections[section];
    if (sec.mergeGroup < 0) return {section, offset};
    const MergeGroup &g = p.mergeGroups[sec.mergeGroup];
    const std::vector<uint8_t> &raw = sec.unmerged;
    const uint64_t rawSize = raw.size() - g.entrySize;
    // An offset at or past the original end maps to the merged end.
    if (offset >= rawSize) return {section, sec.firstEntry >= 0 ? sec.size : 0};
    int64_t at;
    // The scan backs up to the byte after the previous zero to find the start of the string that
    // holds offset. In ab\0cd\0, offset 4 gives 3.
    if (g.strings && g.entrySize == 1) {
        at = int64_t(offset) - 1;
        while (at >= 0 && raw[at] != 0)
            --at;
        ++at;
    } else if (g.strings) {
        // Wide strings do the same one entry at a time, starting from the entry that holds offset.
        at = int64_t(offset / g.entrySize * g.entrySize) - g.entrySize;
        while (at >= 0 && !allZero(raw, size_t(at), g.entrySize))
            at -= g.entrySize;
        at += g.entrySize;
    } else {
        at = int64_t(offset / g.entrySize * g.entrySize);
    }
    // The entry found can belong to another section of the group, when the kept copy or the string
    // it was merged into lives there.
    const auto found = g.lookup.find(entityAt(g, raw, size_t(at)));
    const MergeEntry *e = found == g.lookup.end() ? nullptr : &g.entries[found->second];
    if (e && e->len == 0) e = nullptr;
    if (!e) {
        // Into padding after a string: what ld takes is its first entry.
        for (int32_t id : g.list)
            if (g.entries[id].alignment != 0 && g.entries[id].len != 0 &&
                !(g.strings && g.entries[id].suffix >= 0)) {
                e = &g.entries[id];
                break;
            }
        if (!e) return {section, offset};
        // at is set so the result lands on the entry's last entry-size unit. With entrySize 1,
        // offset 7 and len 4, at is 4, giving 3 into the entry.
        at = int64_t((offset / g.entrySize + 1) * g.entrySize) - int64_t(e->len);
    }
    // Example: bc\0 is found at raw offset 5 and merged to index 9, so offset 6 gives 9 + 1 = 10.
    return {e->section, e->index + (offset - uint64_t(at))};
}

} // namespace assembler
