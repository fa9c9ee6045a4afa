# Fibonacci numbers F(0) .. F(N), each the sum of the two before it.
# They are stored one word each in an array in .bss (from 0x1000, zeroed
# at load), and the program ends with exit(F(N)).

        .equ    N, 12

        .bss
        .globl  fib
fib:    .space  4 * (N + 1)     # F(0) .. F(N)

        .text
        .globl  _start
_start:
        la      t0, fib         # t0: where the next number goes
        li      t1, 0           # t1 = F(i), starting at F(0)
        li      t2, 1           # t2 = F(i + 1)
        li      t3, N + 1       # t3: numbers still to store
next:
        sw      t1, 0(t0)
        add     t4, t1, t2      # F(i + 2) = F(i) + F(i + 1)
        mv      t1, t2          # slide the pair one place on
        mv      t2, t4
        addi    t0, t0, 4       # a word is 4 bytes
        addi    t3, t3, -1
        bnez    t3, next

        lw      a0, -4(t0)      # F(N), the last number stored
        li      a7, 93          # the exit call: a7 = 93, status in a0
        ecall
halt:   j       halt            # the window ignores ECALL: stay here
