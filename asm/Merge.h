// GNU ld's merging of SHF_MERGE sections: equal strings or constants are kept
// once, and a string that is the tail of a longer one points into it. The
// sections of one output section with the same kind, entity size and
// alignment merge together, in the order of their entities.
#pragma once

#include "Assembly.h"

#include <vector>

namespace assembler {

// Merges the candidates among `members` (sections of one output section, in
// order): replaces their contents and sizes, and records how their offsets
// move (Section::merge).
void mergeSections(Assembly &p, const std::vector<int> &members);

// Where an offset of a merged section went: the section now holding it and
// the offset there (ld's _bfd_merged_section_offset).
struct MergedPlace {
    int section;
    uint64_t offset;
};
MergedPlace mergedPlace(const Assembly &p, int section, uint64_t offset);

} // namespace assembler
