#!/usr/bin/env python3
"""Random RV32IM programs in GNU as syntax, for asm_diff.py.

generate(seed) returns a source that GNU as and ld accept with the machine's
memory map: every instruction and pseudo-instruction with edge immediates,
expressions, labels forward and back, numeric labels, %hi/%lo and
%pcrel_hi/%pcrel_lo pairs, data of every kind in every section, alignment,
equates, symbol types and sizes, and the spacing and comment styles people
write; in some programs the macro language: macros (defaults, keyword
arguments, :req, :vararg, recursion, \@, .exitm), .rept/.irp/.irpc,
the .if family, .eqv, .include and .incbin of generated files. The text
stays below 0x1000 bytes. generate_files(seed) returns the source and the
files it includes, by name.

    asm_gen.py SEED      prints the program of that seed
"""
import random
import sys

ABI = ["zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2", "s0", "s1", "a0", "a1", "a2", "a3",
       "a4", "a5", "a6", "a7", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11",
       "t3", "t4", "t5", "t6"]

R_TYPE = ["add", "sub", "sll", "slt", "sltu", "xor", "srl", "sra", "or", "and",
          "mul", "mulh", "mulhsu", "mulhu", "div", "divu", "rem", "remu"]
I_ALU = ["addi", "slti", "sltiu", "xori", "ori", "andi"]
I_ALIAS = ["add", "and", "or", "xor", "slt", "sltu"]  # with an immediate: the -i form
SHIFTS = ["slli", "srli", "srai", "sll", "srl", "sra"]
LOADS = ["lb", "lh", "lw", "lbu", "lhu"]
STORES = ["sb", "sh", "sw"]
BRANCHES = ["beq", "bne", "blt", "bge", "bltu", "bgeu", "bgt", "ble", "bgtu", "bleu"]
BRANCHES_Z = ["beqz", "bnez", "blez", "bgez", "bltz", "bgtz"]
TWO_REG = ["mv", "not", "neg", "seqz", "snez", "sltz", "sgtz", "zext.b", "sext.b", "sext.h",
           "zext.h", "move"]
FENCE_SETS = ["r", "w", "rw", "i", "o", "io", "iorw", "ir", "ow", "iow", "ior", "orw", "irw", "iw",
              "or"]

EDGE12 = [0, 1, -1, 2, 4, 2047, -2048, 2046, -2047, 0x7FF, -0x800, 100, -100, 0x555, -1365]
EDGE32 = [0, 1, -1, 2047, 2048, -2048, -2049, 0x7FF, 0x800, 0xFFF, 0x1000, 0x7FFFFFFF,
          0x80000000, -0x80000000, 0xFFFFFFFF, 0x12345678, 0xFFFFF800, 0x7FFFF800, 0x7FFFF7FF,
          0xDEADBEEF, 0x80000800, 0x800007FF, 0xFFFFF7FF, 0x00000FFF, 4096, 4095, -4096,
          0x100000000, 0x1FFFFFFFF, -0x80000001, 0x123456789, 0xFFFFFFFF00000000,
          0x7FFFFFFFFFFFFFFF, -0x7FFFFFFFFFFFFFFF]

MASK64 = (1 << 64) - 1


def s64(v):
    v &= MASK64
    return v - (1 << 64) if v >> 63 else v


def gas_op(op, a, b):
    """GNU as's constant arithmetic on 64-bit values."""
    if op == "+":
        return s64(a + b)
    if op == "-":
        return s64(a - b)
    if op == "*":
        return s64(a * b)
    if op in ("/", "%"):
        if b == 0:
            b = 1
        q = abs(a) // abs(b) * (1 if (a < 0) == (b < 0) else -1)
        return s64(q) if op == "/" else s64(a - q * b)
    if op == "<<":
        return 0 if (b & MASK64) >= 64 else s64(a << b)
    if op == ">>":
        return 0 if (b & MASK64) >= 64 else s64((a & MASK64) >> b)
    if op == "&":
        return s64(a & b)
    if op == "|":
        return s64(a | b)
    if op == "^":
        return s64(a ^ b)
    raise ValueError(op)


class Program:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.seed = seed
        self.out = []
        self.text_bytes = 0
        self.code_labels = []     # named labels in .text, defined somewhere
        self.other_code = []      # labels in another code section
        self.data_labels = []     # (name, section) in data sections
        self.defined = set()
        self.constants = {}       # .equ names defined so far -> value
        self.local_label = 0
        self.globals = set()
        self.pairs = []           # (first, second, length symbol): labels in one fragment
        self.weak = []            # weak symbols never defined
        self.files = {}           # name -> text of the files it includes
        self.macros = False       # the macros of macro_prelude() are defined

    # ---- formatting ----------------------------------------------------------

    def reg(self):
        n = self.r.randrange(32)
        style = self.r.random()
        if style < 0.45:
            return ABI[n]
        if style < 0.9:
            return f"x{n}"
        return "fp" if n == 8 else ABI[n]

    def emit(self, text, size=0):
        self.text_bytes += size
        self.out.append(text)

    def insn(self, mnemonic, *operands, size=4):
        r = self.r
        if r.random() < 0.05:
            mnemonic = mnemonic.upper()
        sep = r.choice([", ", ",", " , ", ",\t"])
        line = r.choice(["  ", "\t", " "]) + mnemonic
        if operands:
            line += r.choice([" ", "\t", "  "]) + sep.join(operands)
        roll = r.random()
        if roll < 0.05:
            line += "  # a comment, with ; and 'quotes'"
        elif roll < 0.08:
            line += " /* a C comment */"
        elif roll < 0.1:
            line = "/* lead */ " + line
        self.emit(line, size)

    # ---- numbers and expressions ----------------------------------------------

    def number(self, v):
        """v written in one of the ways GNU as reads."""
        r = self.r
        roll = r.random()
        if 0 <= v < 128 and roll < 0.05 and chr(v).isalnum():
            return f"'{chr(v)}'"
        if roll < 0.35:
            return hex(v) if v >= 0 else "-" + hex(-v)
        if roll < 0.4 and 0 <= v < 1 << 16:
            return "0b" + format(v, "b")
        if roll < 0.43 and 0 < v < 1 << 20:
            return "0" + format(v, "o")
        if roll < 0.46 and v > 0 and self.constants:
            name = r.choice(sorted(self.constants))
            return f"({name}+{v - self.constants[name]})" if v >= self.constants[name] \
                else f"({name}-{self.constants[name] - v})"
        return str(v)

    def expression(self, lo, hi, depth=0):
        """A constant expression with a value in [lo, hi], and the value."""
        r = self.r
        if depth > 2 or r.random() < 0.5:
            v = r.randint(lo, hi)
            return self.number(v), v
        op = r.choice(["+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^", "~", "neg", "()"])
        for _ in range(20):
            a_text, a = self.expression(-64, 64, depth + 1)
            b_text, b = self.expression(0, 12, depth + 1)
            if op == "~":
                text, v = f"~{a_text}", s64(~a)
            elif op == "neg":
                text, v = f"-({a_text})", s64(-a)
            elif op == "()":
                text, v = f"({a_text})", a
            else:
                text, v = f"{a_text} {op} {b_text}" if r.random() < 0.5 else \
                    f"({a_text}){op}({b_text})", gas_op(op, a, b)
            if lo <= v <= hi:
                # Lower-ranked operators bind looser: bracket the whole.
                return (f"({text})" if depth else text), v
        v = r.randint(lo, hi)
        return self.number(v), v

    def imm12(self):
        r = self.r
        roll = r.random()
        if roll < 0.4:
            return self.number(r.choice(EDGE12))
        if roll < 0.6:
            return self.expression(-2048, 2047)[0]
        if roll < 0.65:
            # Zero-extended 32-bit values GNU as sign-extends.
            return hex(0xFFFFF800 + r.randrange(0x800))
        return self.number(r.randint(-2048, 2047))

    # ---- labels -----------------------------------------------------------------

    def new_label(self, kind):
        n = len(self.code_labels) + len(self.data_labels) + len(self.other_code)
        name = self.r.choice(["L", "loop", "skip", "f_", "data", "tbl", "xv", "a.b_"]) + str(n)
        return name

    def code_target(self, same_section=True):
        r = self.r
        if not same_section and self.other_code:
            return r.choice(self.other_code)
        name = r.choice(self.code_labels)
        if r.random() < 0.1:
            name += f"+{r.choice([4, 8, 12])}" if r.random() < 0.5 else f"-{r.choice([4, 8])}"
        return name

    def data_target(self):
        r = self.r
        name, _ = r.choice(self.data_labels)
        if r.random() < 0.2:
            name += f"+{r.randint(0, 40)}"
        return name

    def any_target(self):
        if self.data_labels and self.r.random() < 0.7:
            return self.data_target()
        return self.code_target()

    # ---- instructions -----------------------------------------------------------

    def instruction(self):
        r = self.r
        kind = r.random()
        if kind < 0.12:
            self.insn(r.choice(R_TYPE), self.reg(), self.reg(), self.reg())
        elif kind < 0.22:
            self.insn(r.choice(I_ALU + I_ALIAS), self.reg(), self.reg(), self.imm12())
        elif kind < 0.27:
            amount = r.choice([0, 1, 31, 16, r.randrange(32)])
            text = self.number(amount) if r.random() < 0.8 else f"{amount - 1}+1"
            self.insn(r.choice(SHIFTS), self.reg(), self.reg(), text)
        elif kind < 0.31:
            self.insn(r.choice(["lui", "auipc"]), self.reg(),
                      self.number(r.choice([0, 1, 0xFFFFF, 0x80000, 0x7FFFF, r.randrange(1 << 20)])))
        elif kind < 0.39:
            op = r.choice(LOADS + STORES)
            first = self.reg()
            roll = r.random()
            if roll < 0.15:
                address = f"({self.reg()})"
            elif roll < 0.25 and self.data_labels:
                address = f"%lo({self.data_target()})({self.reg()})"
            else:
                address = f"{self.imm12()}({self.reg()})"
            self.insn(op, first, address)
        elif kind < 0.47:
            self.branch()
        elif kind < 0.51:
            self.jump()
        elif kind < 0.55:
            self.jalr()
        elif kind < 0.66:
            self.load_immediate()
        elif kind < 0.72:
            self.address()
        elif kind < 0.77:
            self.insn(r.choice(TWO_REG), self.reg(), self.reg())
        elif kind < 0.79:
            self.insn(r.choice(["sgt", "sgtu"]), self.reg(), self.reg(), self.reg())
        elif kind < 0.81:
            roll = r.random()
            if roll < 0.3:
                self.insn("fence")
            elif roll < 0.8:
                self.insn("fence", r.choice(FENCE_SETS), r.choice(FENCE_SETS))
            else:
                self.insn("fence.tso")
        elif kind < 0.83:
            self.insn(r.choice(["ecall", "ebreak", "nop", "unimp", "scall", "sbreak", "ret"]))
        elif kind < 0.88:
            self.call()
        elif kind < 0.93:
            self.pair()
        elif kind < 0.97:
            self.local_loop()
        else:
            self.odd()

    def branch(self):
        r = self.r
        other = r.random() < 0.08
        target = self.code_target(same_section=not other)
        if r.random() < 0.05:
            target = r.choice([".", ".+8", ".-4"])
        size = 8 if other else 4
        if r.random() < 0.6:
            self.insn(r.choice(BRANCHES), self.reg(), self.reg(), target, size=size)
        else:
            self.insn(r.choice(BRANCHES_Z), self.reg(), target, size=size)

    def jump(self):
        r = self.r
        target = self.code_target(same_section=r.random() < 0.9)
        roll = r.random()
        if roll < 0.4:
            self.insn("j", target)
        elif roll < 0.7:
            self.insn("jal", target)
        else:
            self.insn("jal", self.reg(), target)

    def jalr(self):
        r = self.r
        roll = r.random()
        if roll < 0.2:
            self.insn("jalr", self.reg())
        elif roll < 0.35:
            self.insn("jalr", self.reg(), self.reg())
        elif roll < 0.5:
            self.insn("jalr", self.reg(), f"{self.imm12()}({self.reg()})")
        elif roll < 0.6:
            self.insn("jalr", self.reg(), self.reg(), self.imm12())
        elif roll < 0.7:
            self.insn("jalr", f"{self.imm12()}({self.reg()})")
        elif roll < 0.8:
            self.insn("jr", self.reg())
        elif roll < 0.9:
            self.insn("jr", f"{self.imm12()}({self.reg()})")
        else:
            self.insn("jr", self.reg(), self.imm12())

    def load_immediate(self):
        r = self.r
        roll = r.random()
        if roll < 0.5:
            v = r.choice(EDGE32)
            text = self.number(v)
        elif roll < 0.7:
            v = r.randrange(-1 << 31, 1 << 32)
            text = self.number(v)
        elif roll < 0.8:
            v = (r.randrange(1 << 20) << 12) | 0x800 | r.randrange(0x800)
            text = self.number(v)
        elif roll < 0.9 and self.constants:
            text = r.choice(sorted(self.constants))
        else:
            text = self.expression(-(1 << 31), (1 << 32) - 1)[0]
        self.insn("li", self.reg(), text, size=8)

    def address(self):
        r = self.r
        roll = r.random()
        if roll < 0.1:
            self.insn(r.choice(["la", "lla"]), self.reg_nonzero(), self.number(r.choice(EDGE32[:20])),
                      size=8)
        elif roll < 0.6:
            self.insn(r.choice(["la", "lla"]), self.reg_nonzero(), self.any_target(), size=8)
        elif roll < 0.8 and self.data_labels:
            self.insn(r.choice(LOADS), self.reg_nonzero(), self.data_target(), size=8)
        elif self.data_labels:
            self.insn(r.choice(STORES), self.reg(), self.data_target(), self.reg_nonzero(), size=8)

    def reg_nonzero(self):
        while True:
            reg = self.reg()
            if reg not in ("zero", "x0"):
                return reg

    def call(self):
        r = self.r
        target = self.code_target(same_section=r.random() < 0.8)
        roll = r.random()
        if roll < 0.4:
            self.insn("call", target + ("@plt" if r.random() < 0.1 else ""), size=8)
        elif roll < 0.6:
            self.insn("call", self.reg(), target, size=8)
        elif roll < 0.8:
            self.insn("tail", target, size=8)
        else:
            self.insn("jump", target, self.reg_nonzero(), size=8)

    def pair(self):
        """%hi/%lo and %pcrel_hi/%pcrel_lo pairs."""
        r = self.r
        target = self.any_target()
        reg = self.reg()
        if r.random() < 0.5:
            self.insn("lui", reg, f"%hi({target})")
            use = r.random()
            if use < 0.4:
                self.insn("addi", reg, reg, f"%lo({target})")
            elif use < 0.7:
                self.insn(r.choice(LOADS), self.reg(), f"%lo({target})({reg})")
            else:
                self.insn(r.choice(STORES), self.reg(), f"%lo({target})({reg})")
        else:
            self.local_label += 1
            n = self.local_label % 10
            if r.random() < 0.5:
                self.emit(f"{n}:")
                self.insn("auipc", reg, f"%pcrel_hi({target})")
                ref = f"{n}b"
            else:
                name = f".Lpc{self.local_label}" if r.random() < 0.5 else f"pc{self.local_label}"
                self.emit(f"{name}:")
                self.insn("auipc", reg, f"%pcrel_hi({target})")
                ref = name
            use = r.random()
            if use < 0.5:
                self.insn("addi", reg, reg, f"%pcrel_lo({ref})")
            elif use < 0.75:
                self.insn(r.choice(LOADS), self.reg(), f"%pcrel_lo({ref})({reg})")
            else:
                self.insn(r.choice(STORES), self.reg(), f"%pcrel_lo({ref})({reg})")

    def odd(self):
        """Rarer forms: absolute targets, constant %hi/%lo, several statements a line."""
        r = self.r
        roll = r.random()
        if roll < 0.15:
            self.insn(r.choice(BRANCHES), self.reg(), self.reg(), self.number(r.choice([0, 0x100, 0x40])),
                      size=8)
        elif roll < 0.3:
            self.insn(r.choice(["j", "jal", "call", "tail"]), self.number(r.choice([0, 0x40, 0x800])),
                      size=8)
        elif roll < 0.45:
            v = r.choice(EDGE32[:16])
            reg = self.reg()
            self.insn("lui", reg, f"%hi({self.number(v)})")
            self.insn("addi", reg, reg, f"%lo({self.number(v)})")
        elif roll < 0.55:
            reg = self.reg()
            target = self.any_target()
            self.insn("lui", reg, f"%hi({target})")
            self.insn("jalr", self.reg(), f"%lo({target})({reg})")
        elif roll < 0.7:
            self.emit(f"  nop; addi {self.reg()}, {self.reg()}, 1 ;add {self.reg()},{self.reg()},{self.reg()}",
                      size=12)
        elif roll < 0.8:
            n = r.choice([10, 42, 123])
            self.emit(f"{n}:")
            self.insn("addi", self.reg(), self.reg(), "1")
            self.insn(r.choice(BRANCHES_Z), self.reg(), f"{n}b")
        elif roll < 0.85:
            self.insn("li", self.reg(), f"'{r.choice('abcXYZ019')}")
        elif roll < 0.88 and self.pairs:
            # A label difference reaches an instruction only through .equ.
            length = r.choice(self.pairs)[2]
            if r.random() < 0.5:
                self.insn("li", self.reg(), length)
            else:
                self.insn("addi", self.reg(), self.reg(), length)
        elif roll < 0.91 and self.weak:
            target = r.choice(self.weak)
            op = r.choice(["call", "tail", "la", "j"])
            self.insn(op, *([self.reg_nonzero()] if op == "la" else []), target,
                      size=4 if op == "j" else 8)
        elif roll < 0.93:
            self.insn("li", self.reg(), f"%lo({self.any_target()})")
        else:
            self.insn("addi", self.reg(), self.reg(), f"%lo(({self.any_target()}))")

    def local_loop(self):
        r = self.r
        n = r.randrange(10)
        if r.random() < 0.5:
            self.emit(f"{n}:")
            for _ in range(r.randint(0, 3)):
                self.insn("addi", self.reg(), self.reg(), self.imm12())
            self.insn(r.choice(BRANCHES_Z), self.reg(), f"{n}b")
        else:
            self.insn(r.choice(BRANCHES), self.reg(), self.reg(), f"{n}f")
            for _ in range(r.randint(0, 3)):
                self.insn("addi", self.reg(), self.reg(), self.imm12())
            self.emit(f"{n}:")

    # ---- the macro language -----------------------------------------------------

    def macro_prelude(self):
        """Macros, .eqv and a few conditionals at the top; used by macro_use()."""
        r = self.r
        self.macros = True
        self.emit(".macro addk reg, k=1\n\taddi \\reg, \\reg, \\k\n.endm")
        self.emit(".macro pick reg:req, value\n"
                  "  .ifc \\reg,a0\n\tli \\reg, 1\n"
                  "  .elseif \\value > 100\n\tli \\reg, \\value\n"
                  "  .else\n\tmv \\reg, zero\n  .endif\n.endm")
        # Recursive, stopping on a condition.
        self.emit(".macro ladder n\n .if \\n\n\taddi t0, t0, \\n\n\tladder \\n-1\n .endif\n.endm")
        self.emit(".MACRO upto n\n  .if \\n >= 2\n\tnop\n\t.exitm\n  .endif\n"
                  "\tslli t1, t1, \\n\n.ENDM")
        # \@ makes a label per call.
        self.emit(".macro spin reg\nM\\@_top:\taddi \\reg, \\reg, -1\n"
                  "\tbnez \\reg, M\\@_top\n.endm")
        # :vararg, recursion on the rest, .ifnb
        self.emit(".macro words first, rest:vararg\n\t.word \\first\n"
                  "  .ifnb \\rest\n\twords \\rest\n  .endif\n.endm")
        self.emit(".macro table name, count=2, fill=0\n\\name\\():\n"
                  "  .rept \\count\n\t.byte \\fill\n  .endr\n.endm")
        text, v = self.expression(-2000, 2000)
        self.emit(f".eqv EQ0, {text}")
        self.constants["EQ0"] = v
        # .eqv is read again at each use: it follows VV.
        # Not in self.constants: GNU as takes it in no operand.
        self.emit(".set VV, 3\n.eqv EQ1, VV * 2\n.set VV, 5")
        if r.random() < 0.5:
            self.emit(".equiv EQ2, 7")
            self.constants["EQ2"] = 7
        self.emit(r.choice([".ifdef EQ0\n  .set HAVE, 1\n.else\n  .set HAVE, 2\n.endif",
                            ".ifndef NOPE\n  .set HAVE, 3\n.endif",
                            '.ifeqs "ab", "ab"\n  .set HAVE, 4\n.endif',
                            '.ifnes "ab", "a"\n  .set HAVE, 5\n.endif',
                            ".ifgt EQ0 - 3000\n  .set HAVE, 6\n.else\n  .set HAVE, 7\n.endif"]))

    def macro_use(self):
        r = self.r
        roll = r.random()
        reg = self.reg_nonzero()
        if roll < 0.1:
            self.insn("addk", reg, self.imm12())
        elif roll < 0.15:
            self.insn("addk", reg)
        elif roll < 0.2:
            self.insn("addk", f"k={self.imm12()}", f"reg={reg}")
        elif roll < 0.27:
            value = r.choice(["5", "1000", "0x7ff", "EQ0", "EQ1"])
            self.insn("pick", r.choice([reg, "a0"]), value)
        elif roll < 0.32:
            n = r.randint(0, 5)
            self.insn("ladder", str(n), size=4 * n)
        elif roll < 0.37:
            self.insn("upto", str(r.randint(0, 3)))
        elif roll < 0.42:
            self.insn("spin", reg, size=8)
        elif roll < 0.5:
            count = r.randint(0, 4)
            body = [f"\taddi {self.reg()}, {self.reg()}, {self.imm12()}"
                    for _ in range(r.randint(1, 2))]
            if r.random() < 0.3:
                body.append(f"\t.rept {r.randint(0, 2)}\n\tnop\n\t.endr")
                size = count * (4 * (len(body) - 1) + 8)
            else:
                size = count * 4 * len(body)
            self.emit(f"\t.rept {self.number(count)}\n" + "\n".join(body) + "\n\t.endr", size)
        elif roll < 0.56:
            regs = [self.reg() for _ in range(r.randint(1, 4))]
            self.emit(f"\t.irp r, {', '.join(regs)}\n\tor \\r, \\r, {self.reg()}\n\t.endr",
                      4 * max(1, len(regs)))
        elif roll < 0.6:
            digits = "".join(r.choice("0123456789") for _ in range(r.randint(1, 4)))
            self.emit(f"\t.irpc d, {digits}\n\tslli {reg}, {reg}, \\d\n\t.endr", 4 * len(digits))
        elif roll < 0.7:
            a, _ = self.expression(-50, 50)
            b, _ = self.expression(-50, 50)
            op = r.choice([".if", ".ifne", ".ifeq", ".ifgt", ".ifge", ".iflt", ".ifle"])
            self.emit(f"\t{op} {a}\n\taddi {reg}, {reg}, 1\n\t.elseif {b}\n"
                      f"\txori {reg}, {reg}, 2\n\t.else\n\tandi {reg}, {reg}, 3\n\t.endif", 4)
        elif roll < 0.75 and self.code_labels:
            # Defined here only if already placed: .ifdef reads the symbols so far.
            label = r.choice(self.code_labels)
            self.emit(f"\t.ifdef {label}\n\tnop\n\t.else\n\tnot {reg}, {reg}\n\t.endif", 4)
        elif roll < 0.8:
            self.emit(f"\t.ifc {reg}, {r.choice([reg, 'a0', 'x1'])}\n\tneg {reg}, {reg}\n"
                      "\t.endif\n\t.ifb\n\tnop\n\t.endif", 8)
        elif roll < 0.85:
            self.insn(r.choice(["addi", "xori"]), reg, reg,
                      r.choice(["EQ0", "EQ0 + 1", "-EQ0"]))
        elif roll < 0.95 and len(self.files) < 3:
            self.include()
        else:
            self.emit(f"\t.if 0\n\tthis is never read\n\t.macro never\n\t.endif\n"
                      f"\t.ifdef {reg}_undefined\n\tnop\n\t.endif")

    def include(self):
        """A generated file of instructions, sometimes including another."""
        r = self.r
        name = f"inc{len(self.files)}.s"
        lines = []
        size = 0
        for _ in range(r.randint(1, 4)):
            lines.append(f"\taddi {self.reg()}, {self.reg()}, {self.imm12()}")
            size += 4
        if r.random() < 0.3:
            lines.append("\taddk a1, 3")
            size += 4
        self.files[name] = "\n".join(lines) + "\n"
        if r.random() < 0.3:
            inner = f"inc{len(self.files)}.s"
            self.files[inner] = f"\t.word {r.randrange(1 << 16)}\n"
            self.files[name] += f'\t.include "{inner}"\n\tnop\n'
            size += 8 + 24
            self.emit(f'\t.include "{name}"\n\t.p2align 2', size)
            return
        self.emit(f'\t.include "{name}"', size)

    def incbin(self):
        r = self.r
        name = f"blob{len(self.files)}.bin"
        data = bytes(r.randrange(256) for _ in range(r.randint(1, 40)))
        self.files[name] = data
        roll = r.random()
        if roll < 0.4:
            self.emit(f'  .incbin "{name}"')
        elif roll < 0.7:
            self.emit(f'  .incbin "{name}", {r.randint(0, len(data))}')
        else:
            skip = r.randint(0, len(data) - 1)
            self.emit(f'  .incbin "{name}", {skip}, {r.randint(1, len(data) - skip)}')

    # ---- data ---------------------------------------------------------------------

    def string(self):
        r = self.r
        pieces = []
        for _ in range(r.randint(0, 8)):
            pieces.append(r.choice(["a", "Z", "0", " ", "hi", "\\n", "\\t", "\\\\", "\\\"",
                                    "\\0", "\\101", "\\x41", "#", ";", "'", "\\r"]))
        return '"' + "".join(pieces) + '"'

    def data_item(self, nobits, in_text=False):
        r = self.r
        roll = r.random()
        if not nobits and not in_text and self.macros and roll < 0.1:
            pick = r.random()
            if pick < 0.3 and len(self.files) < 4:
                self.incbin()
            elif pick < 0.4:
                self.emit("  .word EQ1, EQ0\n  .set VV, VV + 1\n  .word EQ1")
            elif pick < 0.6:
                self.emit("  words " + ", ".join(self.number(r.randrange(1 << 16))
                                                 for _ in range(r.randint(1, 5))))
            elif pick < 0.8:
                self.emit(f"  table T{len(self.data_labels)}_{r.randrange(1000)}, "
                          f"{r.randint(0, 6)}, {r.randrange(256)}")
            else:
                self.emit(f"  .rept {r.randint(1, 3)}\n  .rept {r.randint(0, 3)}\n"
                          f"  .half {r.randrange(1 << 16)}\n  .endr\n  .byte 1\n  .endr")
            return
        if nobits:
            if roll < 0.6:
                self.emit(f"  {r.choice(['.zero', '.space', '.skip'])} {r.randint(1, 24)}")
            elif roll < 0.8:
                self.emit("  .word 0")
            else:
                self.emit("  .byte 0, 0")
            return
        if roll < 0.15:
            values = [self.number(r.choice([0, 1, -1, 127, -128, 255, r.randrange(256)]))
                      for _ in range(r.randint(1, 6))]
            self.emit("  .byte " + ", ".join(values))
        elif roll < 0.25:
            values = [self.number(r.choice([0, -1, 0x7FFF, -0x8000, 0xFFFF, r.randrange(1 << 16)]))
                      for _ in range(r.randint(1, 4))]
            self.emit(f"  {r.choice(['.half', '.short', '.2byte'])} " + ", ".join(values))
        elif roll < 0.45:
            values = []
            for _ in range(r.randint(1, 4)):
                pick = r.random()
                if pick < 0.2 and self.data_labels and not in_text:
                    values.append(self.data_target())
                elif pick < 0.3 and self.code_labels:
                    values.append(self.code_target())
                elif pick < 0.4 and len(self.data_labels) > 1 and not in_text:
                    (a, sa), (b, sb) = r.sample(self.data_labels, 2)
                    values.append(f"{a} - {b}")
                else:
                    values.append(self.number(r.choice([0, -1, 0x7FFFFFFF, -0x80000000,
                                                        0xFFFFFFFF, r.randrange(1 << 32)])))
            self.emit(f"  {r.choice(['.word', '.4byte', '.long', '.int'])} " + ", ".join(values))
        elif roll < 0.5:
            v = r.choice([0, -1, 0x123456789ABCDEF0, 1 << 63, r.randrange(1 << 64)])
            self.emit(f"  {r.choice(['.dword', '.quad', '.8byte'])} {self.number(s64(v))}")
        elif roll < 0.65:
            directive = r.choice([".ascii", ".asciz", ".string"])
            self.emit(f"  {directive} " + ", ".join(self.string() for _ in range(r.randint(1, 3))))
        elif roll < 0.75:
            fill = f", {r.randrange(256)}" if r.random() < 0.5 else ""
            self.emit(f"  {r.choice(['.zero', '.space', '.skip'])} {r.randint(1, 20)}"
                      + (fill if not r.random() < 0.3 else ""))
        elif roll < 0.8 and not in_text:
            self.align(code=False)
        elif roll < 0.83:
            self.emit(f"  .fill {r.randint(1, 5)}, {r.choice([1, 2, 4])}, {self.number(r.randrange(1 << 16))}")
        elif roll < 0.85 and self.pairs and not in_text:
            a, b, _ = r.choice(self.pairs)
            self.emit(r.choice([f"  .word {b} - {a}", f"  .skip {b} - {a}", f"  .byte ({b} - {a}) * 2",
                                f"  .dword {a}"]))
        elif not in_text and len(self.data_labels) > 1:
            (a, sa), (b, sb) = r.sample(self.data_labels, 2)
            width = r.choice([".word", ".half", ".byte"])
            if sa == sb and width != ".word":
                self.emit(f"  {width} ({a} - {b}) & 0x7f")
            else:
                self.emit(f"  .word {a} - {b} + {r.randint(-9, 9)}")
        else:
            self.emit(f"  .byte {r.randrange(256)}")

    def align(self, code):
        r = self.r
        roll = r.random()
        power = r.randint(0, 4)
        if roll < 0.35:
            text = f".align {power}"
        elif roll < 0.6:
            text = f".p2align {power}"
        else:
            text = f".balign {1 << power}"
        if not code and r.random() < 0.3:
            text += f", {r.randrange(256)}"
            if r.random() < 0.3:
                text += f", {r.randint(1, 8)}"
        self.emit("  " + text, size=(1 << power))

    def data_section(self, name, header, nobits):
        r = self.r
        self.emit(header)
        for _ in range(r.randint(1, 8)):
            if r.random() < 0.5:
                label = self.new_label("data")
                if r.random() < 0.3:
                    self.emit(f"  {r.choice(['.globl', '.global', '.weak'])} {label}")
                    self.globals.add(label)
                elif r.random() < 0.05:
                    self.emit(f"  .local {label}")
                if r.random() < 0.2:
                    self.emit(f"  .type {label}, @object")
                self.emit(f"{label}:")
                self.data_labels.append((label, name))
                for _ in range(r.randint(0, 3)):
                    self.data_item(nobits)
                if r.random() < 0.2:
                    self.emit(f"  .size {label}, .-{label}")
                if r.random() < 0.1:
                    alias = f"{label}_alias"
                    self.emit(f"  {r.choice(['.set', '.equ'])} {alias}, {label}+{r.randint(0, 3)}")
                    self.data_labels.append((alias, name))
                if r.random() < 0.05 and not nobits:
                    self.emit("  nop")
                if r.random() < 0.15 and not nobits:
                    first, length = f"{label}_from", f"{label}_len"
                    # GNU as keeps only the distance of labels in one fragment
                    # when it sets a symbol to their difference plus a constant.
                    self.emit(f"{first}:\t.word 1, 2\n\t.byte 3\n{label}_to:\n"
                              f"\t.equ {length}, {label}_to - {first}"
                              + r.choice(["", " + 1", " - 2"]))
                    self.pairs.append((first, f"{label}_to", length))
            else:
                self.data_item(nobits)

    def merged_data(self):
        """Strings and constants the linker merges: equal ones, tails of others."""
        r = self.r
        words = ["hello", "lo", "o", "", "world", "ld", "hello", "abc", "bc", "c", "x\\n"]
        align = r.choice([0, 0, 2])
        strings = f".rodata.str1.{1 << align}"
        self.emit(f'\t.section {strings},"aMS",@progbits,1')
        for i in range(r.randint(1, 6)):
            if align:
                self.emit(f"\t.align {align}")
            n = len(self.data_labels)
            label = f".LS{n}_{i}" if r.random() < 0.7 else f"str{n}_{i}"
            self.emit(f'{label}:\t.string "{r.choice(words)}"')
            self.data_labels.append((label, strings))
        size = r.choice([4, 8])
        constants = f'.{r.choice(["rodata", "srodata"])}.cst{size}'
        self.emit(f'\t.section {constants},"aM",@progbits,{size}')
        self.emit(f"\t.align {2 if size == 4 else 3}")
        for i in range(r.randint(1, 5)):
            label = f"cst{len(self.data_labels)}_{i}"
            value = r.choice([1, 2, 0x12345678, -1])
            self.emit(f"{label}:\t{'.word' if size == 4 else '.dword'} {value}")
            self.data_labels.append((label, constants))

    def commons(self):
        """.comm, .lcomm and .local: zero-filled storage the link places."""
        r = self.r
        for i in range(r.randint(1, 5)):
            name = f"com{len(self.data_labels)}_{i}"
            kind = r.random()
            size = r.choice([1, 2, 3, 4, 7, 8, 16, 33, 100])
            if kind < 0.4:
                align = f", {r.choice([0, 1, 2, 4, 8, 32])}" if r.random() < 0.6 else ""
                self.emit(f"\t.comm {name}, {size}{align}")
                self.data_labels.append((name, "*COM*"))
                continue
            if kind < 0.7:
                self.emit(f"\t.lcomm {name}, {size}")
            else:
                align = f", {r.choice([1, 2, 4, 8])}" if r.random() < 0.6 else ""
                self.emit(f"\t.local {name}\n\t.comm {name}, {size}{align}")
            self.data_labels.append((name, ".bss"))

    # ---- code ---------------------------------------------------------------------

    def text_block(self, budget):
        r = self.r
        while self.text_bytes < budget:
            roll = r.random()
            if roll < 0.1 and self.pending_code:
                label = self.pending_code.pop()
                self.define_code_label(label)
            elif roll < 0.12:
                self.text_data()
            elif roll < 0.13:
                self.align(code=True)
            elif roll < 0.2 and self.macros:
                self.macro_use()
            else:
                self.instruction()

    def define_code_label(self, label):
        r = self.r
        if label in self.globals_planned:
            self.emit(f"  {r.choice(['.globl', '.global'])} {label}")
            if r.random() < 0.5:
                self.emit(f"  .type {label}, {r.choice(['@function', '%function'])}")
        self.emit(f"{label}:" + (" nop" if r.random() < 0.1 else ""),
                  size=0)
        self.defined.add(label)

    def text_data(self):
        """Data inside the text: mapping symbols, then realignment for code."""
        r = self.r
        for _ in range(r.randint(1, 3)):
            self.data_item(False, in_text=True)
        self.emit("  " + r.choice([".align 3", ".p2align 3", ".balign 8", ".p2align 4"]), size=24)

    def program(self):
        r = self.r
        if r.random() < 0.3:
            self.emit(f'\t.file\t"prog{self.seed}.c"')
        if r.random() < 0.2:
            self.emit("\t.option nopic")
        if r.random() < 0.1:
            self.emit('\t.attribute arch, "rv32i2p1_m2p0"')
        if r.random() < 0.05:
            self.emit('\t.attribute 5, "rv32i2p0_m2p0"')
        if r.random() < 0.05:
            self.emit("\t.option push\n\t.option norvc\n\t.option pop")
        if r.random() < 0.1:
            major, minor, revision = r.choice([(1, 9, 1), (1, 10, 0), (1, 11, 0), (1, 12, 0)])
            self.emit(f"\t.attribute priv_spec, {major}\n\t.attribute Tag_RISCV_priv_spec_minor, "
                      f"{minor}\n\t.attribute 12, {revision}")
        if r.random() < 0.05:
            self.emit("\t.globl never_defined")
        if r.random() < 0.05:
            self.emit("\t.SECTION .data\n\t.WORD 1\n\t.Text")
        if r.random() < 0.2:
            self.weak = [f"wk{i}" for i in range(r.randint(1, 2))]
            self.emit("\t.weak " + ", ".join(self.weak))
        if r.random() < 0.2:
            self.emit("\t.globl GK\n\t.equ GK, 0x1234")
        if r.random() < 0.4:
            self.macro_prelude()
        for i in range(r.randint(0, 4)):
            name = r.choice(["K", "SIZE", "MASK", "C_"]) + str(i)
            text, v = self.expression(-5000, 5000)
            self.emit(f"  {r.choice(['.equ', '.set'])} {name}, {text}" if r.random() < 0.8
                      else f"{name} = {text}")
            self.constants[name] = v

        # Labels planned up front, so references may go forward.
        self.pending_code = [self.new_label("code") + str(i) for i in range(r.randint(1, 12))]
        self.code_labels = list(self.pending_code)
        self.globals_planned = set(x for x in self.code_labels if r.random() < 0.3)
        if r.random() < 0.5:
            self.globals_planned.add(self.code_labels[0])
        self.other_code = []
        if r.random() < 0.3:
            self.other_code = [f"cold{i}" for i in range(r.randint(1, 3))]

        # Data first, sometimes, so that data labels exist for the code.
        sections = [(".data", "\t.data", False),
                    (".rodata", "\t.section .rodata", False),
                    (".sdata", '\t.section .sdata,"aw"', False),
                    (".sbss", '\t.section .sbss,"aw",@nobits', True),
                    (".bss", "\t.bss", True),
                    (".srodata", '\t.section .srodata,"a"', False),
                    (".data.rel", '\t.section .data.rel,"aw",@progbits', False),
                    (".rodata.cst", '\t.section .rodata.cst,"a",@progbits', False),
                    (".sdata", "\t.section .sdata", False),
                    (".sbss", "\t.section .sbss", False),
                    (".data.code", '\t.section .data.code,"awx",@progbits', False)]
        # One header for each section name, as its first use fixes its type.
        chosen = {}
        for name, header, nobits in r.sample(sections, len(sections)):
            chosen.setdefault(name, (name, header, nobits))
        sections = list(chosen.values())
        for _ in range(r.randint(0, 3)):
            self.data_section(*r.choice(sections))
        if r.random() < 0.2:
            self.merged_data()
        if r.random() < 0.15:
            self.commons()

        entry = r.random()
        self.emit("\t.text")
        if entry < 0.4:
            self.emit("\t.globl _start\n_start:")
        elif entry < 0.6:
            self.emit("\t.globl main\nmain:")
        budget = r.choice([40, 200, 800, 2000])
        if r.random() < 0.02:
            budget = 3200
        self.text_block(budget)
        while self.pending_code:
            self.define_code_label(self.pending_code.pop())
            self.instruction()

        for _ in range(r.randint(0, 3)):
            self.data_section(*r.choice(sections))

        if self.other_code:
            self.emit(r.choice(['\t.section .text.cold,"ax",@progbits', "\t.section .text.unlikely"]))
            for label in self.other_code:
                self.emit(f"{label}:")
                for _ in range(r.randint(1, 5)):
                    self.instruction()
            self.emit("\t.text")
            self.instruction()

        if r.random() < 0.1:
            self.emit("\t.text\n\t.set VAR, 1\n\tli a0, VAR\n\t.set VAR, VAR + 2\n\tli a1, VAR\n"
                      "\t.data\n\t.word VAR")
        if r.random() < 0.1:
            # Set again: the new value starts from the old one.
            self.emit(f"\t.set AL, {r.choice(self.code_labels)}\n\t.set AL, AL + 4\n"
                      "\t.data\n\t.word AL")
        if r.random() < 0.1 and self.pairs:
            a, b, _ = r.choice(self.pairs)
            self.emit(f"\t.equ LEN, {b} - {a}\n\t.data\n\t.word LEN, LEN * 3\n"
                      f"\t.fill {b} - {a}, {r.choice([1, 2, 3])}, {r.randrange(1 << 24)}")
        if r.random() < 0.1:
            self.emit(f"\t.type {r.choice(self.code_labels)}, {r.choice(['@notype', 'STT_FUNC', '@object'])}")
        if r.random() < 0.3:
            self.emit("\t.text")
            for label in r.sample(self.code_labels, min(2, len(self.code_labels))):
                self.emit(f"  .size {label}, .-{label}")
        if r.random() < 0.2:
            self.merged_data()
        if r.random() < 0.15:
            self.commons()
        if r.random() < 0.05:
            # Many globals: the order of GNU ld's symbol hash table.
            self.emit("\t.bss")
            for i in range(r.choice([200, 1000, 3200])):
                self.emit(f"\t.globl g{i}\ng{i}:\t.zero 1")
        if r.random() < 0.1:
            self.emit("\t.text\n\t.option arch, +m\n\tnop\n\t.option arch, -m\n\tnop\n\t.option arch, +m")
        if r.random() < 0.1:
            # The ISA at the end of the source is the file's.
            self.emit("\t.text\n\t.option push\n\t.option arch, +zifencei\n\tnop\n"
                      + r.choice(["\t.option pop\n", ""]) + "\tnop")
        if r.random() < 0.1:
            self.emit("\t.end")
            self.emit("\tthis line is never read")
        return "\n".join(self.out) + "\n"


def generate(seed):
    return Program(seed).program()


def generate_files(seed):
    """The program of that seed and the files it includes, by name."""
    p = Program(seed)
    text = p.program()
    return text, p.files


if __name__ == "__main__":
    print(generate(int(sys.argv[1]) if len(sys.argv) > 1 else 1), end="")
