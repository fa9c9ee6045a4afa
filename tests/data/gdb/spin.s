# Runs for ever: for the gdb stub's interrupt.
    .text
    .globl _start
_start:
    addi t0, t0, 1
    j _start
