/* Start-up for the C programs. One ELF, text at 0, serves both sides: the
 * stack lives in .bss (zero memory to tarnwick-run, which loads only .text),
 * tarnwick-run stops at `done`, qemu-riscv32 goes on to print the registers. */
    .text
    .globl _start
_start:
    la sp, stack_top
    call test
    .globl done
done:
    addi sp, sp, -128
    .irp n, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
    sw x\n, \n*4(sp)
    .endr
    sw zero, 0(sp)
    addi t0, sp, 128
    sw t0, 2*4(sp)
    mv a0, sp
    call dump_registers

    .bss
    .balign 16
    .space 0x4000
stack_top:
