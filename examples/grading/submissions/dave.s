# Dave: walks the array with an end pointer instead of a count.
        .data
values: .word   4, 8, 15, 16, 23, -24
end:
        .text
_start:
        la      t0, values
        la      t1, end
        li      a0, 0
loop:   lw      t2, 0(t0)
        add     a0, a0, t2
        addi    t0, t0, 4
        bltu    t0, t1, loop
        li      a7, 93
        ecall
