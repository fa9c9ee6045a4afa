#include "Disassemble.h"

#include "Disassembler.h"
#include "Elf.h"

#include <QFile>

#include <cstdio>

int disassembleFile(const QString &path) {
    const auto fail = [&](const QString &message) {
        std::fprintf(stderr, "tarnwick-run: %s: %s\n", qPrintable(path), qPrintable(message));
        return 2;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
    const QByteArray bytes = file.readAll();
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    try {
        const program::Image image = elf::readElf(data, size_t(bytes.size()));
        const std::string text = disasm::objdumpListing(image, path.toStdString());
        std::fwrite(text.data(), 1, text.size(), stdout);
    } catch (const program::LoadError &e) {
        return fail(QString::fromStdString(e.what()));
    }
    return 0;
}
