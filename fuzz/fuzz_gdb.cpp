// The gdb stub's packet parser and command handler on any bytes: every
// packet the parser completes goes to a stub over a small loaded program,
// whose runs the link stops after a while. Nothing may crash, every reply
// must frame and read back as itself, and the text is never written.
#include "FuzzCheck.h"
#include "ListingOf.h"
#include "Packet.h"
#include "Stub.h"

#include <cstdint>
#include <vector>

namespace {

struct Link : gdb::Link {
    int looks = 0;
    bool interruptRequested() override { return ++looks % 4 == 0; }
};

// A loop that stores into its data, calls the environment and branches.
QStringList looping() {
    return listingOf(
        {0x00001437, 0x00128293, 0x00542023, 0x00500313, 0x00000073, 0xfe629ae3, 0xff5ff06f});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Machine machine;
    machine.setRecording(true);
    machine.loadListing(looping(), 0x2000, 0, 0x1A40);
    Link link;
    gdb::Stub stub(machine, link);
    gdb::PacketReader reader;
    std::vector<gdb::Received> items;
    reader.feed(std::string_view(reinterpret_cast<const char *>(data), size), items);
    for (const gdb::Received &item : items) {
        if (item.kind != gdb::Received::Packet) continue;
        const std::string reply = stub.handle(item.payload);
        FUZZ_CHECK(reply.size() <= 2 * gdb::maxPacket + 64, "a reply of %zu bytes", reply.size());
        const std::string frame = gdb::framed(reply);
        std::vector<gdb::Received> back;
        gdb::PacketReader().feed(frame, back);
        // What the stub sends reads back as one packet.
        FUZZ_CHECK(back.size() == 1 && back[0].kind == gdb::Received::Packet, "reply %s",
                   frame.c_str());
        std::string unescaped;
        FUZZ_CHECK(gdb::unescape(back[0].payload, unescaped) && unescaped == reply, "reply %s",
                   reply.c_str());
        if (stub.ended()) break;
    }
    // Text is never written.
    FUZZ_CHECK(uint8_t(machine.memory[0]) == 0x37, "the text was written");
    return 0;
}
