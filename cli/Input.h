// The runner's input in every form it takes (an objdump listing, a RISC-V ELF
// executable, assembly source), recognised and loaded through the machine.
#pragma once

#include "Machine.h"
#include "Options.h"

// Reads the input named by the options, recognises its form and loads it;
// --disassemble is answered here. Every failure ends the runner with status 2
// and a message that says what was expected.
void loadInput(Machine &machine, const Options &options);

// An address option's value: a symbol of the loaded program, or hex. A text
// that is both is the symbol.
uint32_t resolveAddress(const Machine &machine, const QString &text, const char *option);
