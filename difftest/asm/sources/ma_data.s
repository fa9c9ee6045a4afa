# Misaligned data: words and halves at every offset of a buffer filled with
# a counting pattern, the expected values computed by the assembler with
# .if and .set while the tests are laid out.
        .macro  byte_at n, out
        .set    \out, (\n) & 0xff
        .endm

        # The little-endian value of SIZE bytes from offset N of the pattern.
        .macro  expected n, size
        .set    want, 0
        .set    k, \size
        .rept   \size
        .set    k, k - 1
        byte_at \n+k, b
        .set    want, (want << 8) | b
        .endr
        .endm

        .macro  misaligned op, n, size, signed=0
        expected \n, \size
        .if     \signed && \size == 2
        .set    want, (want ^ 0x8000) - 0x8000
        .elseif \signed && \size == 1
        .set    want, (want ^ 0x80) - 0x80
        .endif
        li      t5, want
        \op     a3, \n(a1)
        addi    gp, gp, 1
        bne     a3, t5, fail
        .endm

        .text
        .globl  _start
_start: la      a1, pattern
        li      gp, 0
        .irpc   n, 0123
        misaligned lw, \n, 4
        misaligned lh, \n+1, 2, 1
        misaligned lhu, \n+3, 2
        .endr
        .irp    n, 5, 127, 128, 129
        misaligned lb, \n, 1, 1
        misaligned lbu, \n, 1
        .endr
        li      a0, 0
        j       done
fail:   mv      a0, gp
done:   li      a7, 93
        ecall

        .data
        .balign 16
pattern:
        .set    i, 0
        .rept   256
        .byte   i
        .set    i, i + 1
        .endr
        .fill   7, 1, 0xaa
        .ifndef pattern_end
pattern_end:
        .endif
