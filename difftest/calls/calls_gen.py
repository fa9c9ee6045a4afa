#!/usr/bin/env python3
"""Writes a random program of environment calls for the differential test,
and its input: calls_gen.py SEED > prog.S (calls_gen.py --input SEED > in)

The program makes Linux's calls in a random order: write (64) of data of
many sizes to fd 1, 2 and to descriptors that are not open (-9), with count
0 too; read (63) from fd 0 in a loop until it has what it asked for or the
input ends (a read may return less than asked), echoing what it read; brk
(214) to ask for the break, to grow and shrink the heap, and below its
start (refused: the break stays); stores into the new heap, read back. Then
it writes its registers (31 words, x1 to x31) to fd 1 and exits (93 or
94) with a status that may lie outside 0-255.

Both sides run the same ELF file, but their initial breaks differ
(qemu-riscv32: the end of the highest segment; tarnwick-run: the end of the
highest section but .stack): every break is made relative to the first one
(s0) as soon as it arises, and s0 is cleared before the registers are
written. The program sets sp itself (the top of its .stack), so sp agrees.
"""
import random
import sys

BAD_FDS = [3, 5, 9, 100, -1]
INBUF = 2048
# s0 the initial break; s1 the break relative to it; s2, s3, s4, s5 mix the
# results of write, read, brk and the heap's loads; s6-s11 hold constants
# that every call must keep.
MIX = {"write": "s2", "read": "s3", "brk": "s4", "heap": "s5"}


class Generator:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.lines = []
        self.blobs = []
        self.blob_bytes = 0
        self.labels = 0

    def emit(self, text):
        self.lines.append("    " + text)

    def label(self):
        self.labels += 1
        return f".L{self.labels}"

    def mix(self, kind, reg="a0"):
        # acc = acc * 31 + value
        acc = MIX[kind]
        self.emit(f"slli t6, {acc}, 5")
        self.emit(f"sub {acc}, t6, {acc}")
        self.emit(f"add {acc}, {acc}, {reg}")

    def call(self, number):
        self.emit(f"li a7, {number}")
        self.emit("ecall")

    def blob_size(self):
        r = self.rng.random()
        if r < 0.1:
            return 0
        if r < 0.75:
            return self.rng.randint(1, 200)
        if r < 0.95:
            return self.rng.randint(200, 2000)
        return self.rng.randint(2000, 12000)

    def write(self):
        # All of them well inside the memory the program is linked for.
        size = min(self.blob_size(), 100000 - self.blob_bytes)
        self.blob_bytes += size
        data = bytes(self.rng.randrange(256) for _ in range(size))
        self.blobs.append(data)
        r = self.rng.random()
        fd = 1 if r < 0.7 else 2 if r < 0.9 else self.rng.choice(BAD_FDS)
        self.emit(f"li a0, {fd}")
        self.emit(f"la a1, blob{len(self.blobs) - 1}")
        self.emit(f"li a2, {size}")
        self.call(64)
        self.mix("write")

    def read(self):
        wanted = self.rng.choice([1, 2, 7, 64, self.rng.randint(1, INBUF)])
        again, done = self.label(), self.label()
        self.emit(f"li t3, {wanted}")
        self.emit("li t4, 0")
        self.lines.append(f"{again}:")
        self.emit("la a1, inbuf")
        self.emit("add a1, a1, t4")
        self.emit("sub a2, t3, t4")
        self.emit("li a0, 0")
        self.call(63)
        self.emit(f"blez a0, {done}")
        self.emit("add t4, t4, a0")
        self.emit(f"blt t4, t3, {again}")
        self.lines.append(f"{done}:")
        self.mix("read", "a0")  # the last read's result: 0 at the end, else > 0
        self.mix("read", "t4")
        self.emit("li a0, 1")
        self.emit("la a1, inbuf")
        self.emit("mv a2, t4")
        self.call(64)
        self.mix("write")

    def brk_to(self, relative_reg_expr):
        """brk(s0 + relative), then the result made relative at once."""
        relative_reg_expr()
        self.emit("add a0, a0, s0")
        self.call(214)
        self.emit("sub a0, a0, s0")
        self.mix("brk")

    def brk_grow(self):
        grow = self.rng.choice([1, 3, 4, 16, 100, 4096, self.rng.randint(1, 20000)])
        self.emit("mv t0, s1")  # where the new room starts
        self.brk_to(lambda: (self.emit("mv a0, s1"), self.emit(f"li t1, {grow}"),
                             self.emit("add a0, a0, t1")))
        self.emit("mv s1, a0")
        words = min(8, (grow - 3) // 4)
        if words > 0:
            # Aligned words in the new room: stored, read back, written out.
            self.emit("add t0, t0, s0")
            self.emit("addi t0, t0, 3")
            self.emit("andi t0, t0, -4")
            for i in range(words):
                self.emit(f"li t1, {self.rng.randrange(-2**31, 2**31)}")
                self.emit(f"sw t1, {4 * i}(t0)")
            for i in range(words):
                self.emit(f"lw t1, {4 * i}(t0)")
                self.mix("heap", "t1")
            self.emit("li a0, 1")
            self.emit("mv a1, t0")
            self.emit(f"li a2, {4 * words}")
            self.call(64)
            self.mix("write")
        self.emit("li t0, 0")
        self.emit("li a1, 0")

    def brk_shrink(self):
        # Back by a part of the heap, never below its start.
        self.emit(f"li t1, {self.rng.choice([1, 4, 64, 1000])}")
        self.emit("mv a0, s1")
        self.emit("bltu a0, t1, 1f")
        self.emit("sub a0, a0, t1")
        self.lines.append("1:")
        self.brk_to(lambda: None)
        self.emit("mv s1, a0")

    def brk_query(self):
        # brk(0), or below the heap's start: both leave the break.
        if self.rng.random() < 0.5:
            self.emit("li a0, 0")
            self.call(214)
            self.emit("sub a0, a0, s0")
            self.mix("brk")
        else:
            below = self.rng.choice([1, 4, 16, 4096])
            self.brk_to(lambda: self.emit(f"li a0, {-below}"))

    def constant(self):
        reg = self.rng.choice(["s6", "s7", "s8", "s9", "s10", "s11", "t5", "a3", "a4", "a5"])
        self.emit(f"li {reg}, {self.rng.randrange(-2**31, 2**31)}")

    def program(self):
        self.lines += ["    .text", "    .globl _start", "_start:"]
        self.emit("la sp, __stack_top")
        self.emit("li a0, 0")
        self.call(214)
        self.emit("mv s0, a0")
        self.emit("li s1, 0")
        actions = [self.write] * 5 + [self.read] * 3 + [self.brk_grow] * 2 + \
            [self.brk_shrink, self.brk_query, self.constant]
        for _ in range(self.rng.randint(3, 16)):
            self.rng.choice(actions)()
        # No absolute break is left in a register.
        self.emit("li s0, 0")
        self.emit("la t0, registers")
        for n in range(1, 32):
            self.emit(f"sw x{n}, {4 * (n - 1)}(t0)")
        self.emit("li a0, 1")
        self.emit("mv a1, t0")
        self.emit("li a2, 124")
        self.call(64)
        status = self.rng.choice([0, 1, 42, 255, 256, 300, -1, -255, self.rng.randrange(-2**31, 2**31)])
        self.emit(f"li a0, {status}")
        self.call(self.rng.choice([93, 94]))
        self.lines.append("    .section .rodata")
        for i, blob in enumerate(self.blobs):
            self.lines.append(f"blob{i}:")
            for at in range(0, len(blob), 16):
                self.lines.append("    .byte " + ", ".join(str(b) for b in blob[at:at + 16]))
        self.lines += ["    .bss", "    .balign 4", "registers: .space 124", f"inbuf: .space {INBUF}"]
        return "\n".join(self.lines) + "\n"


def program(seed):
    return Generator(seed).program()


def program_input(seed):
    rng = random.Random(f"input {seed}")
    r = rng.random()
    size = 0 if r < 0.1 else rng.randint(1, 100) if r < 0.5 else rng.randint(100, 6000)
    return bytes(rng.randrange(256) for _ in range(size))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--input":
        sys.stdout.buffer.write(program_input(int(sys.argv[2])))
    elif len(sys.argv) == 2:
        sys.stdout.write(program(int(sys.argv[1])))
    else:
        sys.exit("usage: calls_gen.py SEED | calls_gen.py --input SEED")
