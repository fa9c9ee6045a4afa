/* Frame of a generated random program, included by its .S file.
 *
 * SIM: a bare program for tarnwick-run, text at 0, the data area at a fixed
 * address above the text; the run stops at `done` (--run-to).
 * Otherwise: a static Linux ELF for qemu-riscv32; its data area lives in
 * .bss and the code after `done` prints the registers as tarnwick-run does.
 * ELF: one static ELF that both run: the data area is the file's .data,
 * filled by the assembler, and after `done` the registers are printed
 * (under tarnwick-run the write is a no-op), restored, and Linux's exit call
 * ends the program with a7 = 93; tarnwick-run --ecall-exit stops there.
 *
 * Two registers are the frame's own: x26 holds the address of `base`, so that
 * link and auipc values can be made relative to it (the text lies elsewhere
 * in the two builds), and x27 points to the data area. The body reads them
 * only for that. At `done`, x26 holds a checksum of the data area and x27 0.
 */
#define DATA_BYTES 256
#define SAVE_AREA DATA_BYTES
#define SIM_DATA_ADDRESS 0xC000

.text
    .globl _start
_start:
#ifdef SIM
    li x27, SIM_DATA_ADDRESS
#else
    la x27, data_area
#endif
base:
    auipc x26, 0

/* Fills the data area from a linear congruential sequence: at run time, or
 * for ELF in the file, where the assembler computes the same words. */
.macro FILL_DATA seed
#ifdef ELF
    .pushsection .data
    .balign 64
data_area:
    .set fill_word, \seed
    .rept DATA_BYTES / 4
    .set fill_word, (fill_word * 1103515245 + 1234) & 0xFFFFFFFF
    .word fill_word
    .endr
    .space 32
    .popsection
#else
    li x1, \seed
    li x2, 1103515245
    mv x3, x27
    addi x4, x27, DATA_BYTES
1:  mul x1, x1, x2
    addi x1, x1, 1234
    sw x1, 0(x3)
    addi x3, x3, 4
    bltu x3, x4, 1b
#endif
.endm

/* x26 = checksum of the data area (rotate left by 5, xor each word);
 * x1 to x5 are kept in the save area meanwhile. Then x27 = 0. */
.macro FINISH
    sw x1, SAVE_AREA+0(x27)
    sw x2, SAVE_AREA+4(x27)
    sw x3, SAVE_AREA+8(x27)
    sw x4, SAVE_AREA+12(x27)
    sw x5, SAVE_AREA+16(x27)
    mv x1, x27
    addi x2, x27, DATA_BYTES
    li x3, 0
1:  lw x4, 0(x1)
    slli x5, x3, 5
    srli x3, x3, 27
    or x3, x3, x5
    xor x3, x3, x4
    addi x1, x1, 4
    bltu x1, x2, 1b
    mv x26, x3
    lw x1, SAVE_AREA+0(x27)
    lw x2, SAVE_AREA+4(x27)
    lw x3, SAVE_AREA+8(x27)
    lw x4, SAVE_AREA+12(x27)
    lw x5, SAVE_AREA+16(x27)
    li x27, 0
    .globl done
done:
#ifdef SIM
    j done
#else
#ifdef ELF
    li a7, 93
#endif
    la x27, saved_registers
    SAVE_ALL x27
    sw zero, 27*4(x27)
    la sp, stack_top
    mv a0, x27
#ifdef ELF
    call print_registers
    la x27, saved_registers
    .irp n, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,28,29,30,31
    lw x\n, \n*4(x27)
    .endr
    li x27, 0
    ecall
#else
    call dump_registers
#endif
#endif
.endm

/* Stores x1 to x31 at 4*n(base); x0's slot stays 0. */
.macro SAVE_ALL base
    .irp n, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
    sw x\n, \n*4(\base)
    .endr
.endm

#ifndef SIM
    .bss
    .balign 64
#ifndef ELF
data_area:
    .space DATA_BYTES + 32
#endif
saved_registers:
    .space 128
    .balign 16
    .space 1024
stack_top:
    .text
#endif
