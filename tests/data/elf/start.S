/* Start-up for data.c: gp and a stack of its own, main, then Linux's exit
 * call with main's result. */
    .text
    .globl _start
_start:
    .option push
    .option norelax
    la gp, __global_pointer$
    .option pop
    la sp, stack_top
    call main
    li a7, 93
    ecall

    .bss
    .balign 16
    .space 0x400
stack_top:
