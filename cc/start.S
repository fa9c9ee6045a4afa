/* tarnwick-cc's start-up: the program's entry, placed first in the text so
 * that it lies at address 0.
 *
 * A program starts either fresh from its file, with memory as the file
 * describes it, or again after Reset, with memory as the last run left it.
 * `started` tells the two apart: it lies in .data, so it is 0 in the file
 * and in the load image, and is set once the program has begun. Only a
 * program that starts again copies .data back from its load image; a
 * fresh one leaves it alone, since a loader that places segments at their
 * run addresses only (qemu-riscv32, Linux) has not placed the image. */
    .section .text.start, "ax", @progbits
    .globl _start
    .type _start, @function
_start:
    .option push
    .option norelax
    la gp, __global_pointer$
    .option pop
    la sp, __stack_top
    la tp, __tls_base

    la t0, started
    lw t1, 0(t0)
    beqz t1, 2f
    la a0, __data_start
    la a1, __data_source
    la a2, __data_end
1:  bgeu a0, a2, 2f
    lw t1, 0(a1)
    sw t1, 0(a0)
    addi a0, a0, 4
    addi a1, a1, 4
    j 1b
2:  la a0, __bss_start
    la a2, __bss_end
3:  bgeu a0, a2, 4f
    sw zero, 0(a0)
    addi a0, a0, 4
    j 3b
4:  li t1, 1
    sw t1, 0(t0)

    call __libc_init_array
    li a0, 0
    la a1, argv
    call main
    call exit
    .size _start, . - _start

    .data
    .balign 4
started:
    .word 0
    /* argv[argc]: argc is 0, argv[0] a null pointer, modifiable as C lets
     * a program assume. */
    .bss
    .balign 4
argv:
    .word 0
