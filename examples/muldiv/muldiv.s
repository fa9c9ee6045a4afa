# The M extension: multiply, divide and remainder, with the cases a
# teacher gets asked about. Each result lands in its own register; run to
# `done` and read them with --regs, or in the window's register grid.

        .text
        .globl  _start
_start:
        # A 32 x 32-bit product has up to 64 bits: MUL gives the low word,
        # MULH the high word (both operands signed).
        li      t0, 100000
        mul     s1, t0, t0      # 10^10 = 0x2540BE400: low word 540BE400
        mulh    s2, t0, t0      #                     high word 00000002

        # Division rounds toward zero; the remainder takes the dividend's
        # sign, so that (a / b) * b + a % b == a.
        li      t0, -7
        li      t1, 2
        div     s3, t0, t1      # -7 / 2 = -3          (FFFFFFFD)
        rem     s4, t0, t1      # -7 % 2 = -1          (FFFFFFFF)
        divu    s5, t0, t1      # 0xFFFFFFF9 / 2 unsigned = 7FFFFFFC

        # No trap for dividing by zero: the quotient is all ones and the
        # remainder is the dividend.
        li      t0, 5
        div     s6, t0, zero    # 5 / 0 = -1           (FFFFFFFF)
        rem     s7, t0, zero    # 5 % 0 = 5            (00000005)

        # The one signed overflow: the smallest number divided by -1.
        li      t0, 0x80000000
        li      t1, -1
        div     s8, t0, t1      # -2^31 / -1 = -2^31   (80000000)
        rem     s9, t0, t1      # remainder 0          (00000000)

done:   j       done
