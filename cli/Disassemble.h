// tarnwick-run --disassemble FILE: the objdump -d listing of an ELF file.
#pragma once

#include <QString>

// Prints the listing of the ELF file at path (named as the user gave it) and
// returns 0; for a file it cannot read or a bad ELF, prints
// "tarnwick-run: FILE: MESSAGE" to standard error and returns 2.
int disassembleFile(const QString &path);
