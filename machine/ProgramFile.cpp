#include "ProgramFile.h"

#include "Disassembler.h"
#include "Elf.h"
#include "Exception.h"
#include "HexText.h"
#include "Listing.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString expected =
    QStringLiteral("expected an objdump -d listing, a RISC-V ELF executable or assembly source");

[[noreturn]] void fail(const QString &message) {
    throw Exception(message.toStdString());
}

[[noreturn]] void cannotRead(const QString &name, int error) {
    fail(QStringLiteral("cannot read %1: %2").arg(name, QString::fromLocal8Bit(strerror(error))));
}

QString sizeLimit() {
    return QStringLiteral("%1 bytes (7FFFFFFF), the largest memory, so no program is larger")
        .arg(maxProgramFileSize);
}

// Closes on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

QByteArray readProgramStream(int fd, const QString &name) {
    QByteArray bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        if (info.st_size > maxProgramFileSize)
            fail(QStringLiteral("%1 is larger than %2").arg(name, sizeLimit()));
        bytes.reserve(qsizetype(info.st_size));
    }
    // One byte past the limit tells a file at the limit from a larger one.
    constexpr qsizetype chunk = qsizetype(1) << 20;
    for (;;) {
        const qsizetype have = bytes.size();
        const qsizetype want = std::min<qsizetype>(chunk, maxProgramFileSize + 1 - have);
        bytes.resize(have + want);
        const ssize_t got = ::read(fd, bytes.data() + have, size_t(want));
        if (got < 0) {
            const int error = errno;
            bytes.resize(have);
            if (error == EINTR) continue;
            cannotRead(name, error);
        }
        bytes.resize(have + got);
        if (got == 0) break;
        if (bytes.size() > maxProgramFileSize)
            fail(QStringLiteral("%1 is larger than %2").arg(name, sizeLimit()));
    }
    return bytes;
}

QByteArray readProgramFile(const QByteArray &path, const QString &name) {
    // Not blocking: opening a FIFO would wait for a writer.
    const Descriptor file{::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) cannotRead(name, errno);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) cannotRead(name, errno);
    if (S_ISDIR(info.st_mode)) cannotRead(name, EISDIR);
    if (!S_ISREG(info.st_mode))
        fail(
            QStringLiteral("cannot read %1: not a regular file (a device, FIFO or socket may never "
                           "end): %2")
                .arg(name, expected));
    return readProgramStream(file.fd, name);
}

ProgramSource recogniseProgram(const QByteArray &bytes, const QString &name, bool assembly) {
    if (bytes.isEmpty()) fail(QStringLiteral("%1 is empty: %2").arg(name, expected));
    ProgramSource source;
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    if (elf::isElf(data, size_t(bytes.size()))) {
        source.form = ProgramSource::Form::Elf;
        try {
            source.image = elf::readElf(data, size_t(bytes.size()));
        } catch (const program::LoadError &e) {
            fail(QStringLiteral("%1: %2").arg(name, QString::fromUtf8(e.what())));
        }
        // The header's flag alone refuses nothing: only an instruction the
        // core cannot run does.
        if (source.image.compressedAllowed)
            if (const std::optional<uint32_t> at = disasm::firstCompressedInstruction(source.image))
                fail(QStringLiteral("%1: a compressed (16-bit) instruction at %2, which this "
                                    "machine cannot run: build for rv32im and leave out "
                                    ".option rvc")
                         .arg(name, ConvertToString(int32_t(*at))));
        return source;
    }
    // Text from here on: a NUL or a byte sequence that is not UTF-8 is neither.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError() || bytes.contains('\0'))
        fail(QStringLiteral("%1 holds binary data: %2").arg(name, expected));
    source.form = assembly ? ProgramSource::Form::Assembly : ProgramSource::Form::Listing;
    // One way to end lines for every reader of the text.
    source.text = splitListingText(text).join(u'\n');
    return source;
}

bool isAssemblyName(const QString &path) {
    return path.endsWith(QLatin1String(".s"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".asm"), Qt::CaseInsensitive);
}
