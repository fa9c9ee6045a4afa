# Carol: the loop's label is three lines too high, so every pass starts over.
        .data
values: .word   4, 8, 15, 16, 23, -24
        .text
_start:
loop:   la      t0, values
        li      t1, 6
        li      a0, 0
        lw      t2, 0(t0)
        add     a0, a0, t2
        addi    t0, t0, 4
        addi    t1, t1, -1
        bnez    t1, loop
        li      a7, 93
        ecall
