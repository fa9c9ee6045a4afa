#include "ProgramFile.h"

#include "Disassembler.h"
#include "Elf.h"
#include "Exception.h"
#include "HexText.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString expected =
    QStringLiteral("expected an objdump -d listing, a RISC-V ELF executable or assembly source");

[[noreturn]] void fail(const QString &message) {
    throw Exception(argumentBytes(message));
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

// Checked a piece at a time: the whole text as UTF-16 would double it.
bool isUtf8(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    constexpr qsizetype piece = qsizetype(1) << 20;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        [[maybe_unused]] const QString text =
            utf8(QByteArrayView(bytes.constData() + at, std::min(piece, bytes.size() - at)));
        if (utf8.hasError()) return false;
    }
    // A sequence cut off at the end.
    [[maybe_unused]] const QString rest = utf8(QByteArrayView());
    return !utf8.hasError();
}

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
    if (!isUtf8(bytes) || bytes.contains('\0'))
        fail(QStringLiteral("%1 holds binary data: %2").arg(name, expected));
    if (!assembly) {
        source.text = bytes; // the listing parser ends lines as the memo does
        return source;
    }
    source.form = ProgramSource::Form::Assembly;
    // Lines end as in the memo: at LF, CRLF or a bare CR.
    source.text = bytes;
    source.text.replace("\r\n", "\n").replace('\r', '\n');
    return source;
}

QString argumentText(const char *bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    QString text;
    while (*p) {
        const unsigned char b = *p;
        // The length of a well-formed UTF-8 sequence starting here, or 0.
        int length = 0;
        char32_t c = 0, least = 0;
        if (b < 0x80)
            length = 1, c = b;
        else if (b >= 0xC2 && b < 0xE0)
            length = 2, c = b & 0x1F, least = 0x80;
        else if (b >= 0xE0 && b < 0xF0)
            length = 3, c = b & 0x0F, least = 0x800;
        else if (b >= 0xF0 && b < 0xF5)
            length = 4, c = b & 0x07, least = 0x10000;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            c = c << 6 | (p[i] & 0x3F);
        }
        if (length > 1 && (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))) length = 0;
        if (length == 0) {
            text += QChar(char16_t(0xDC00 + b));
            ++p;
            continue;
        }
        const QString one = QString::fromUcs4(&c, 1);
        text += one;
        p += length;
    }
    return text;
}

std::string argumentBytes(const QString &text) {
    std::string bytes;
    for (qsizetype i = 0; i < text.size();) {
        const char16_t u = text[i].unicode();
        if (u >= 0xDC80 && u <= 0xDCFF) {
            bytes += char(u - 0xDC00);
            ++i;
            continue;
        }
        // A run of ordinary text: its UTF-8.
        qsizetype j = i;
        while (j < text.size() && !(text[j].unicode() >= 0xDC80 && text[j].unicode() <= 0xDCFF))
            ++j;
        bytes += QStringView(text).mid(i, j - i).toUtf8().toStdString();
        i = j;
    }
    return bytes;
}

bool isAssemblyName(const QString &path) {
    return path.endsWith(QLatin1String(".s"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".asm"), Qt::CaseInsensitive);
}
