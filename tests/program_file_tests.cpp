// Reading a program file with a bound and recognising what it holds: the one
// place the window and the runner do it.
#include "ElfBuilder.h"
#include "Exception.h"
#include "ProgramFile.h"
#include "Raised.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const std::vector<uint8_t> &v) {
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

QByteArray withRvcFlag(std::vector<uint8_t> f) {
    uint32_t flags;
    std::memcpy(&flags, f.data() + offsetof(Elf32_Ehdr, e_flags), 4);
    flags |= EF_RISCV_RVC;
    std::memcpy(f.data() + offsetof(Elf32_Ehdr, e_flags), &flags, 4);
    return bytesOf(f);
}

} // namespace

// Only regular files are read, and never more than the largest program: a
// device, a FIFO or a huge file is refused before its bytes are read.
TEST(ProgramFile, ReadsRegularFilesOnlyAndWithinTheLimit) {
    QTemporaryDir dir;
    const QByteArray listing = dir.filePath(QStringLiteral("p.lst")).toLocal8Bit();
    {
        QFile f(QString::fromLocal8Bit(listing));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Disassembly of section .text:\n");
    }
    const QByteArray fifo = dir.filePath(QStringLiteral("fifo")).toLocal8Bit();
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Sparse: larger than the limit without taking the disk.
    const QByteArray huge = dir.filePath(QStringLiteral("huge")).toLocal8Bit();
    {
        const int fd = ::open(huge.constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, maxProgramFileSize + 1), 0);
        ::close(fd);
    }
    // Bytes that are not UTF-8 reach the file system as they are.
    const QByteArray latin = dir.path().toLocal8Bit() + "/t\xff.lst";
    ASSERT_EQ(::link(listing.constData(), latin.constData()), 0);

    EXPECT_EQ(readProgramFile(listing, QStringLiteral("p.lst")),
              QByteArray("Disassembly of section .text:\n"));
    EXPECT_EQ(readProgramFile(latin, QStringLiteral("t.lst")).size(), 30);
    const struct {
        const char *name;
        QByteArray path;
        std::string message;
    } refused[] = {
        {"missing", dir.filePath(QStringLiteral("none")).toLocal8Bit(),
         "cannot read F: No such file or directory"},
        {"directory", dir.path().toLocal8Bit(), "cannot read F: Is a directory"},
        {"FIFO", fifo,
         "cannot read F: not a regular file (a device, FIFO or socket may never end): expected an "
         "objdump -d listing, a RISC-V ELF executable or assembly source"},
        {"device", "/dev/zero",
         "cannot read F: not a regular file (a device, FIFO or socket may never end): expected an "
         "objdump -d listing, a RISC-V ELF executable or assembly source"},
        {"huge", huge,
         "F is larger than 2147483647 bytes (7FFFFFFF), the largest memory, so no program is "
         "larger"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(raisedMessage([&] { readProgramFile(c.path, QStringLiteral("F")); }), c.message);
    }
}

TEST(ProgramFile, RecognisesEachForm) {
    const QByteArray elf = bytesOf(testelf::Builder().build());
    const struct {
        const char *name;
        QByteArray bytes;
        bool assembly;
        ProgramSource::Form form;
        QByteArray text;
    } cases[] = {
        // A listing as it is: its parser ends lines as the memo does.
        {"listing", "Disassembly of section .text:\r\n  0:\t00000013\tnop\r\n", false,
         ProgramSource::Form::Listing, "Disassembly of section .text:\r\n  0:\t00000013\tnop\r\n"},
        {"assembly with bare CRs and CRLF", "li a0,1\rli a1,2\r\nli a2,3", true,
         ProgramSource::Form::Assembly, "li a0,1\nli a1,2\nli a2,3"},
        {"ELF", elf, false, ProgramSource::Form::Elf, {}},
        // The header's RVC flag alone: .option rvc around alignment sets it.
        {"ELF with the RVC flag and no 16-bit instruction",
         withRvcFlag(testelf::Builder().build()),
         false,
         ProgramSource::Form::Elf,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramSource source = recogniseProgram(c.bytes, QStringLiteral("F"), c.assembly);
        EXPECT_EQ(source.form, c.form);
        EXPECT_EQ(source.text, c.text);
    }
}

TEST(ProgramFile, RefusesWhatIsNoProgram) {
    const struct {
        const char *name;
        QByteArray bytes;
        std::string message;
    } cases[] = {
        {"empty",
         {},
         "F is empty: expected an objdump -d listing, a RISC-V ELF executable or assembly "
         "source"},
        {"binary", QByteArray("ab\0cd", 5),
         "F holds binary data: expected an objdump -d listing, a RISC-V ELF executable or "
         "assembly source"},
        {"not UTF-8", "\xff\xfe listing",
         "F holds binary data: expected an objdump -d listing, a RISC-V ELF executable or "
         "assembly source"},
        {"cut in the magic",
         "\x7f"
         "EL",
         "F: ELF identification truncated: the file is truncated or damaged"},
        {"a 16-bit instruction under the RVC flag",
         withRvcFlag(testelf::Builder({0x45014501, 0x00008067}).build()),
         "F: a compressed (16-bit) instruction at 00010074, which this machine cannot run: build "
         "for rv32im and leave out .option rvc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(raisedMessage([&] { recogniseProgram(c.bytes, QStringLiteral("F"), false); }),
                  c.message);
    }
}
