# The gdb stub tests' program: counts to 5 in t0, storing each count at
# 0x1000, then exits with status 7.
    .text
    .globl _start
_start:
    lui s0, 0x1         # 00: s0 = 0x1000
    li t0, 0            # 04
loop:
    addi t0, t0, 1      # 08
    sw t0, 0(s0)        # 0c
    li t1, 5            # 10
    bne t0, t1, loop    # 14
    li a0, 7            # 18
    li a7, 93           # 1c
    ecall               # 20: exit 7
