/* Start-up for the C programs.
 *
 * From a listing: one ELF, text at 0, serves both sides: the stack lives in
 * .bss (zero memory to tarnwick-run, which loads only .text), tarnwick-run
 * stops at `done`, qemu-riscv32 goes on to print the registers.
 *
 * ELF: both sides run the file from its entry, tarnwick-run with its data.
 * Neither side's initial gp and sp are the other's, so both are set here.
 * After main, a7 = 93 and a0 = main's result: the state both compare. The
 * registers are printed through `write` (for tarnwick-run an ECALL that does
 * nothing) and restored; then Linux's exit call ends the program under qemu
 * and stops tarnwick-run --ecall-exit, which prints its own. */
    .text
    .globl _start
_start:
#ifdef ELF
    .option push
    .option norelax
    la gp, __global_pointer$
    .option pop
    la sp, stack_top
    call main
    li a7, 93
#else
    la sp, stack_top
    call test
#endif
    .globl done
done:
    addi sp, sp, -128
    .irp n, 1,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
    sw x\n, \n*4(sp)
    .endr
    sw zero, 0(sp)
    addi t0, sp, 128
    sw t0, 2*4(sp)
    mv a0, sp
#ifdef ELF
    call print_registers
    .irp n, 1,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
    lw x\n, \n*4(sp)
    .endr
    addi sp, sp, 128
    ecall
#else
    call dump_registers
#endif

    .bss
    .balign 16
    .space 0x4000
stack_top:
