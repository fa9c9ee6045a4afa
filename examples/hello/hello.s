# Hello, world through the environment calls: a7 names the call, a0 its
# argument. 4 prints the NUL-terminated string at a0; 10 ends the program
# with status 0.

        .data
greeting:
        .string "Hello, world!\n"

        .text
        .globl  _start
_start:
        la      a0, greeting
        li      a7, 4           # print string
        ecall
        li      a7, 10          # exit
        ecall
