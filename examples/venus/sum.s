# The sum of an array, as Venus (CS61C) writes it: operands and data
# separated by blanks, .asciiz, and Venus' calls (number in a0, argument
# in a1).
.data
nums: .word 2 4 6 8 10
msg:  .asciiz "sum: "

.text
main:
    la t0 nums
    addi t1 x0 5        # count
    add t2 x0 x0        # sum
loop:
    lw t3 0(t0)
    add t2 t2 t3
    addi t0 t0 4
    addi t1 t1 -1
    bne t1 x0 loop
    addi a0 x0 4        # print string
    la a1 msg
    ecall
    addi a0 x0 1        # print int
    mv a1 t2
    ecall
    addi a0 x0 11       # print char
    addi a1 x0 10
    ecall
    addi a0 x0 10       # exit
    ecall
