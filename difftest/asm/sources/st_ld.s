# Loads of a table laid out with .fill and .rept, the bytes of each load
# checked word by word; stores walk back over the table from its end.
        .macro  check reg, want
        li      t6, \want
        addi    gp, gp, 1
        bne     \reg, t6, fail
        .endm

        .macro  load_all base
        .irp    op, lb, lbu, lh, lhu, lw
        \op     a3, 0(\base)
        .endr
        .endm

        .text
        .globl  main
main:   li      gp, 0
        la      a1, table
        load_all a1
        check   a3, 0x04030201
        lw      a3, 4(a1)
        check   a3, 0x08070605
        lb      a3, 16(a1)
        check   a3, -1
        lhu     a3, 18(a1)
        check   a3, 0xffff

        # Walk back from the end, a store and a load per step.
        la      a1, end
        li      a2, 0
        .rept   6
        addi    a1, a1, -4
        addi    a2, a2, 0x111
        sw      a2, 0(a1)
        lw      a3, 0(a1)
        bne     a2, a3, fail
        .endr
        li      a0, 0
        ret
fail:   mv      a0, gp
        ret

        .section .rodata
table:
        .byte   1, 2, 3, 4, 5, 6, 7, 8
        .fill   8, 1, 0
        .fill   4, 1, 0xff
        .rept   3
        .half   0x1234, 0x5678
        .endr
        .fill   2, 3, 0x112233

        .data
        .p2align 2
        .rept   2
        .rept   3
        .word   0
        .endr
        .endr
end:    .word   -1
