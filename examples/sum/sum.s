# Reads integers, one a line, until a 0, and prints the running sum after
# each; then ends with the count of numbers as its exit status. The calls:
# 5 reads an integer into a0, 1 prints a0 as a signed integer, 4 prints the
# string at a0, 93 ends the program with the status in a0.

        .data
label:  .string "sum "
newline:
        .string "\n"

        .text
        .globl  _start
_start:
        li      s0, 0           # the sum
        li      s1, 0           # how many numbers
next:   li      a7, 5           # read integer
        ecall
        beqz    a0, done
        add     s0, s0, a0
        addi    s1, s1, 1
        la      a0, label
        li      a7, 4           # print string
        ecall
        mv      a0, s0
        li      a7, 1           # print integer
        ecall
        la      a0, newline
        li      a7, 4
        ecall
        j       next
done:   mv      a0, s1
        li      a7, 93          # exit with a0
        ecall
