# The assignment: add up the six words at `values` and end the program
# with the sum as its exit status (ECALL with a7 = 93, status in a0).
# This is the teacher's solution; its output is the one to match.
        .data
values: .word   4, 8, 15, 16, 23, -24
values_end:
        .text
        .globl  _start
_start:
        la      t0, values      # t0 -> the next word
        la      t1, values_end
        li      a0, 0           # a0 = the sum so far
next:   lw      t2, 0(t0)
        add     a0, a0, t2
        addi    t0, t0, 4
        bne     t0, t1, next
        li      a7, 93          # exit(a0)
        ecall
