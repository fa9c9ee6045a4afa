// A program as a file holds it, read with a bound and recognised once for
// every front end: an objdump -d listing, a RISC-V ELF executable or
// assembly source.
#pragma once

#include "ProgramImage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

struct ProgramSource {
    enum class Form { Listing, Elf, Assembly };
    Form form = Form::Listing;
    // A listing's or the assembly source's text, checked to be UTF-8 (never
    // decoded whole, which would double it): a listing as in the file, an
    // assembly source with its lines ended by LF.
    QByteArray text;
    program::Image image; // an ELF file's
};

// No program is larger than the largest memory, so no file read as one is.
constexpr int64_t maxProgramFileSize = 0x7FFFFFFF;

// Reads the file at `path` (native bytes, as the user gave them), named
// `name` in messages. Only a regular file: a device or a FIFO may never end.
// Raises "cannot read NAME: cause", "NAME is not a regular file" or
// "NAME is larger than ...", and never reads past the limit.
QByteArray readProgramFile(const QByteArray &path, const QString &name);

// The same for a stream already open (standard input: a pipe or a file).
QByteArray readProgramStream(int fd, const QString &name);

// What the bytes hold: an ELF file (by its magic; a file cut inside it is a
// truncated one), else UTF-8 text, assembly source when `assembly` and a
// listing otherwise. Raises "NAME is empty: ...", "NAME holds binary data:
// ..." and the ELF reader's refusals as "NAME: ...".
ProgramSource recogniseProgram(const QByteArray &bytes, const QString &name, bool assembly);

// An argument or a file name as text, and back to its bytes: a byte that is
// not part of UTF-8 stands for itself as one of U+DC80 to U+DCFF, so that a
// file name reaches the file system, and messages, as given whatever it
// holds. The messages raised here keep such bytes.
QString argumentText(const char *bytes);
std::string argumentBytes(const QString &text);

// A name that says assembly source: .s or .asm, any letter case.
bool isAssemblyName(const QString &path);
