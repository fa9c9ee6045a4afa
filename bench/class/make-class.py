#!/usr/bin/env python3
"""Generates a class for the grading benchmark: tests.toml (ten tests, each
up to a million instructions) and N submissions made from a few templates,
each one a file of its own (a student's name in a comment, its own register
choice and spacing), as a class hands them in.

The assignment: read n, print the sum 1 + 2 + ... + n (a 32-bit signed
result) and a line end, exit 0. A right answer takes 4 instructions per
number, so n = 240000 takes about 960,000; the step limit is 1,000,000.

usage: make-class.py OUTDIR [N]      (N: 500 unless given)
"""
import os
import sys

STEPS = 1000000
NS = [24000 * k for k in range(1, 11)]

# Each: (share of the class, source with {s} for the sum register, {c} the
# counter, {name} the student).
TEMPLATES = [
    # counts down: right
    (40, """# {name}: counts down from n
_start: li a7, 5
        ecall
        mv {c}, a0
        li {s}, 0
loop:   beqz {c}, done
        add {s}, {s}, {c}
        addi {c}, {c}, -1
        j loop
done:   mv a0, {s}
        li a7, 1
        ecall
        li a0, 10
        li a7, 11
        ecall
        li a0, 0
        li a7, 93
        ecall
"""),
    # counts up to n: right, one more instruction per number
    (25, """# {name}: counts up to n
_start: li a7, 5
        ecall
        mv t6, a0
        li {s}, 0
        li {c}, 1
loop:   bgt {c}, t6, done
        add {s}, {s}, {c}
        addi {c}, {c}, 1
        j loop
done:   mv a0, {s}
        li a7, 1
        ecall
        li a0, 10
        li a7, 11
        ecall
        li a7, 10
        ecall
"""),
    # stops one early: wrong output
    (15, """# {name}: off by one
_start: li a7, 5
        ecall
        addi {c}, a0, -1
        li {s}, 0
loop:   beqz {c}, done
        add {s}, {s}, {c}
        addi {c}, {c}, -1
        j loop
done:   mv a0, {s}
        li a7, 1
        ecall
        li a0, 10
        li a7, 11
        ecall
        li a7, 10
        ecall
"""),
    # never ends: every test runs to the step limit
    (15, """# {name}: the loop never ends
_start: li a7, 5
        ecall
        mv {c}, a0
        li {s}, 0
loop:   add {s}, {s}, {c}
        addi {c}, {c}, -1
        j loop
"""),
    # does not assemble
    (5, """# {name}: a typo
_start: li a7, 5
        ecall
        mv {c}, a0
        li {s}, 0
loop:   beqz {c}, done
        add {s}, {s}, {c}
        addi {c}, {c}, -1
        j lop
done:   li a7, 10
        ecall
"""),
]
REGISTERS = [("s0", "s1"), ("t0", "t1"), ("a2", "a3"), ("s2", "s3"), ("t2", "t3")]


def signed32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    os.makedirs(os.path.join(out, "submissions"), exist_ok=True)
    with open(os.path.join(out, "tests.toml"), "w") as f:
        f.write("steps = %d\n" % STEPS)
        for k, n in enumerate(NS, 1):
            f.write('\n[[test]]\nname = "n = %d"\ninput = "%d\\n"\noutput = "%d\\n"\nexit = 0\n'
                    % (n, n, signed32(n * (n + 1) // 2)))
            if k > 8:
                f.write("hidden = true\n")
    shares = [share for share, _ in TEMPLATES]
    for i in range(count):
        # The templates in proportion, spread through the class.
        slot = (i * 37) % sum(shares)
        t = 0
        while slot >= shares[t]:
            slot -= shares[t]
            t += 1
        s, c = REGISTERS[i % len(REGISTERS)]
        name = "student%03d" % i
        with open(os.path.join(out, "submissions", name + ".s"), "w") as f:
            f.write(TEMPLATES[t][1].format(name=name, s=s, c=c))


if __name__ == "__main__":
    main()
