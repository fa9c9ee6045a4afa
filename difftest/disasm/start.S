/* The tiny start-up of the disassembler's C programs: a stack, main, then a
 * loop at `done`. */
    .text
    .globl _start
_start:
    la sp, stack_top
    call main
    .globl done
done:
    j done

    .bss
    .balign 16
    .space 0x1000
stack_top:
