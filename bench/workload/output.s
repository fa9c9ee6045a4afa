# 10 MiB through write: 163840 lines of 64 bytes.
        .text
        .globl _start
_start:
        li      s0, 163840
        la      s1, line
loop:   li      a0, 1
        mv      a1, s1
        li      a2, 64
        li      a7, 64
        ecall
        addi    s0, s0, -1
        bnez    s0, loop
        li      a0, 0
        li      a7, 93
        ecall
        .data
line:   .ascii  "0123456789abcdef0123456789abcdef0123456789abcdef012345678901234\n"
