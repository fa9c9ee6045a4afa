/* The runner tests' program for --trace, --dump and symbols: one instruction
 * of each kind whose trace line a test checks, then a load beyond the default
 * memory (a fault, which writes no trace line). `c0de` and `beef` are symbols
 * that are valid hex as well. */
    .text
    .globl _start
_start:
    li a0, 42
    lui t0, 0x1
    sb a0, 0(t0)
    sh a0, 2(t0)
    sw a0, 4(t0)
    li a1, -2
    sh a1, 8(t0)
    lw a2, 4(t0)
    lb a3, 8(t0)
    lbu a4, 8(t0)
    lh a5, 8(t0)
    lhu a6, 8(t0)
    lw zero, 0(t0)
    beq a0, a2, 1f
    ebreak
1:  bne a0, a2, _start
    jal c0de
    auipc t1, 0
    jalr t1, 8(t1)
    mul a7, a0, a0
    nop
    ecall
    lui t2, 0x2
    lw t3, 0(t2)

    .globl c0de
c0de:
    addi a0, a0, 1
    ret

    .data
    .globl beef
beef:
    .ascii "Tarnwick"
