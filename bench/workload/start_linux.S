# Entry under qemu-riscv32: call main, then exit with its result (low 8 bits
# reach the exit status).
    .section .text.start, "ax"
    .globl _start
_start:
    call main
    li a7, 93        # exit
    ecall
