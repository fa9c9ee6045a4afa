#!/usr/bin/env python3
"""Writes a random RV32IM program for the differential test: gen.py SEED > prog.S

The body uses every RV32IM instruction with edge operands, loads and stores
of every width at aligned and unaligned offsets into the data area, forward
branches and jumps of every kind, short counted loops, lui and auipc. The
frame (support/harness.h) sets up the data area, and at the end puts a
checksum of it into x26. Values that depend on where the text lies (auipc
results, link addresses, jump bases) are made relative to `base` (held in
x26) right where they arise, so both builds agree on them.
"""
import random
import sys

# x26 and x27 belong to the frame; every other register is fair game.
REGS = [r for r in range(32) if r not in (26, 27)]
EDGES = [0, 1, 2, 0xFFFFFFFF, 0xFFFFFFFE, 0x80000000, 0x7FFFFFFF, 0x80000001, 31, 32, 33,
         63, 0x1F, 0x20, 0xFFFF, 0x8000, 0x7FFF, 0x80, 0xFF, 0xFFFFFF80, 0x12345678]
IMM_EDGES = [0, 1, -1, 2047, -2048, 2, -2, 0x7FF, 0x555, -0x556, 31, 32]

R_OPS = ["add", "sub", "sll", "slt", "sltu", "xor", "srl", "sra", "or", "and",
         "mul", "mulh", "mulhsu", "mulhu", "div", "divu", "rem", "remu"]
I_OPS = ["addi", "slti", "sltiu", "xori", "ori", "andi"]
SHIFT_I_OPS = ["slli", "srli", "srai"]
LOADS = {"lb": 1, "lh": 2, "lw": 4, "lbu": 1, "lhu": 2}
STORES = {"sb": 1, "sh": 2, "sw": 4}
BRANCHES = ["beq", "bne", "blt", "bge", "bltu", "bgeu"]
DATA_BYTES = 256


class Generator:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.seed = seed
        self.lines = []
        self.labels = 0

    def emit(self, text):
        self.lines.append("    " + text)

    def label(self):
        self.labels += 1
        return f"L{self.labels}"

    def reg(self, avoid=()):
        return self.rng.choice([r for r in REGS if r not in avoid])

    def value(self):
        r = self.rng.random()
        if r < 0.6:
            return self.rng.choice(EDGES)
        if r < 0.8:
            return self.rng.getrandbits(32)
        return self.rng.getrandbits(self.rng.randint(1, 12))

    def imm(self):
        if self.rng.random() < 0.6:
            return self.rng.choice(IMM_EDGES)
        return self.rng.randint(-2048, 2047)

    def set_value(self, r, v=None):
        v = self.value() if v is None else v
        self.emit(f"li x{r}, {v - (1 << 32) if v >= 1 << 31 else v}")

    def maybe_edge_operands(self, *regs):
        for r in regs:
            if r != 0 and self.rng.random() < 0.35:
                self.set_value(r)

    # One piece of the body each.

    def alu_rr(self):
        op = self.rng.choice(R_OPS)
        rs1, rs2, rd = self.reg(), self.reg(), self.reg()
        self.maybe_edge_operands(rs1, rs2)
        self.emit(f"{op} x{rd}, x{rs1}, x{rs2}")

    def alu_imm(self):
        rs1, rd = self.reg(), self.reg()
        self.maybe_edge_operands(rs1)
        if self.rng.random() < 0.35:
            op = self.rng.choice(SHIFT_I_OPS)
            self.emit(f"{op} x{rd}, x{rs1}, {self.rng.choice([0, 1, 31, self.rng.randint(0, 31)])}")
        else:
            self.emit(f"{self.rng.choice(I_OPS)} x{rd}, x{rs1}, {self.imm()}")

    def division_edge(self):
        # The cases that trap elsewhere: divisor 0 and the one signed overflow.
        op = self.rng.choice(["div", "divu", "rem", "remu"])
        rs1, rs2, rd = self.reg(avoid=(0,)), self.reg(avoid=(0,)), self.reg()
        if self.rng.random() < 0.5:
            self.set_value(rs1)
            self.emit(f"li x{rs2}, 0")
        else:
            self.set_value(rs1, 0x80000000)
            self.set_value(rs2, 0xFFFFFFFF)
        self.emit(f"{op} x{rd}, x{rs1}, x{rs2}")

    def upper(self):
        rd = self.reg()
        imm = self.rng.choice([0, 1, 0xFFFFF, 0x80000, 0x7FFFF, self.rng.getrandbits(20)])
        if self.rng.random() < 0.5:
            self.emit(f"lui x{rd}, {imm}")
        else:
            self.emit(f"auipc x{rd}, {imm}")
            self.relative(rd)

    def relative(self, r):
        if r != 0:
            self.emit(f"sub x{r}, x{r}, x26")

    def access_offset(self, width):
        if self.rng.random() < 0.5:  # aligned
            return self.rng.randrange(0, DATA_BYTES - width + 1, width)
        return self.rng.randint(0, DATA_BYTES - width)

    def memory(self, load):
        table = LOADS if load else STORES
        op = self.rng.choice(list(table))
        offset = self.access_offset(table[op])
        if self.rng.random() < 0.6:
            base, imm = 27, offset
        else:
            # Through a register of its own, with a negative or large immediate.
            base = self.reg(avoid=(0,))
            shift = self.rng.choice([2048, 1000, -1000, -300, 7, offset])
            self.emit(f"li x{base}, {shift}")
            self.emit(f"add x{base}, x{base}, x27")
            imm = offset - shift
        if load:
            rd = self.reg()
            self.emit(f"{op} x{rd}, {imm}(x{base})")
        else:
            rs2 = self.reg(avoid=(base,))
            self.maybe_edge_operands(rs2)
            self.emit(f"{op} x{rs2}, {imm}(x{base})")
            rd = None
        if base != 27 and base != rd:
            self.emit(f"sub x{base}, x{base}, x27")  # no data address stays behind

    def skipped(self, count):
        for _ in range(count):
            self.rng.choice([self.alu_rr, self.alu_imm])()

    def branch(self):
        op = self.rng.choice(BRANCHES)
        rs1, rs2 = self.reg(), self.reg()
        r = self.rng.random()
        if r < 0.2:
            rs2 = rs1
        elif r < 0.6:
            self.maybe_edge_operands(rs1, rs2)
        target = self.label()
        self.emit(f"{op} x{rs1}, x{rs2}, {target}")
        self.skipped(self.rng.randint(0, 4))
        self.lines.append(f"{target}:")

    def jal(self):
        rd = self.rng.choice([0, 1, 5, self.reg()])
        target = self.label()
        self.emit(f"jal x{rd}, {target}")
        self.skipped(self.rng.randint(0, 3))
        self.lines.append(f"{target}:")
        self.relative(rd)

    def jalr(self):
        base = self.reg(avoid=(0,))
        rd = self.rng.choice([0, 1, base, self.reg()])
        imm = self.rng.choice([0, 4, -4, 2047, -2048, self.rng.randint(-2048, 2047)])
        odd = self.rng.choice([0, 1])  # bit 0 of the sum is cleared
        target, here = self.label(), self.label()
        self.lines.append(f"{here}:")
        self.emit(f"auipc x{base}, %pcrel_hi({target})")
        self.emit(f"addi x{base}, x{base}, %pcrel_lo({here})")
        adjust = odd - imm
        if adjust > 2047:
            self.emit(f"addi x{base}, x{base}, 2047")
            adjust -= 2047
        self.emit(f"addi x{base}, x{base}, {adjust}")
        self.emit(f"jalr x{rd}, {imm}(x{base})")
        self.skipped(self.rng.randint(0, 3))
        self.lines.append(f"{target}:")
        self.relative(base)
        if rd != base:
            self.relative(rd)

    def loop(self):
        counter = self.reg(avoid=(0,))
        top = self.label()
        self.emit(f"li x{counter}, {self.rng.randint(1, 5)}")
        self.lines.append(f"{top}:")
        for _ in range(self.rng.randint(1, 4)):
            op = self.rng.choice(R_OPS)
            rd = self.reg(avoid=(counter,))
            self.emit(f"{op} x{rd}, x{self.reg()}, x{self.reg()}")
        self.emit(f"addi x{counter}, x{counter}, -1")
        if self.rng.random() < 0.5:
            self.emit(f"bnez x{counter}, {top}")
        else:
            self.emit(f"blt x0, x{counter}, {top}")

    def fence(self):
        self.emit("fence")

    def body(self, count):
        pieces = [(self.alu_rr, 30), (self.alu_imm, 20), (self.division_edge, 4),
                  (self.upper, 5), (lambda: self.memory(True), 12),
                  (lambda: self.memory(False), 12), (self.branch, 8), (self.jal, 3),
                  (self.jalr, 3), (self.loop, 2), (self.fence, 1)]
        funcs = [p for p, _ in pieces]
        weights = [w for _, w in pieces]
        for _ in range(count):
            self.rng.choices(funcs, weights)[0]()

    def program(self):
        out = [f"/* Random RV32IM program, seed {self.seed}. */", '#include "harness.h"']
        self.emit(f"FILL_DATA {self.rng.getrandbits(31)}")
        for r in REGS[1:]:
            self.set_value(r)
        self.body(self.rng.randint(150, 300))
        self.emit("FINISH")
        return "\n".join(out + self.lines) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen.py SEED")
    sys.stdout.write(Generator(int(sys.argv[1])).program())


if __name__ == "__main__":
    main()
