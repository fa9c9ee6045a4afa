# Stores then loads of every width at a range of offsets, each checked
# against the value stored: the shape of a load/store test suite, built from
# macros, .irp and .rept.
        .macro  fail_unless_equal got, want, n
        li      t6, \want
        li      gp, \n
        bne     \got, t6, fail
        .endm

        # STORE, LOAD: the instructions; OFF from the table; VALUE what goes there.
        .macro  store_load store, load, off, value, n
        la      a1, buffer
        li      a2, \value
        \store  a2, \off(a1)
        \load   a3, \off(a1)
        fail_unless_equal a3, \value, \n
        .endm

        .text
        .globl  _start
_start:
        .set    case, 2
        .irp    off, 0, 4, 8, -4, 12
        store_load sw, lw, \off+16, 0x0aa00aa0 + \off, case
        .set    case, case + 1
        .endr
        .irp    off, 0, 2, 6, 14
        store_load sh, lh, \off+16, -0x55 * (\off+1), case
        store_load sh, lhu, \off+16, 0x7ff0 + \off, case + 1
        .set    case, case + 2
        .endr
        .irpc   off, 0137
        store_load sb, lb, \off, -\off, case
        store_load sb, lbu, \off, 0x80 + \off, case + 1
        .set    case, case + 2
        .endr
        # Bytes the table holds from the start, read back as words.
        la      a1, pattern
        .rept   4
        lw      a3, 0(a1)
        fail_unless_equal a3, 0x5a5a5a5a, case
        addi    a1, a1, 4
        .endr
pass:   li      a0, 0
        li      a7, 93
        ecall
fail:   mv      a0, gp
        li      a7, 93
        ecall

        .data
        .p2align 3
buffer:
        .rept   8
        .word   0xdeadbeef
        .endr
        .fill   16, 2, 0xbeef
pattern:
        .fill   4, 4, 0x5a5a5a5a
        .fill   3, 1, 0x5a
        .balign 8
tail:   .fill   2, 8, 0x0123456789abcdef
        .size   buffer, tail - buffer
