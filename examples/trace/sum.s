# A program small enough to follow line by line: it adds 3 + 2 + 1 into a
# word in .data. Run it with --trace - to see each instruction executed
# and what it changed. After the last instruction there is no more text,
# so the run ends as any program that runs off its end: with
# "Segmentation fault" at the first address past the text.

        .data
total:  .word   0

        .text
        .globl  _start
_start:
        la      t0, total       # t0 -> total (auipc + addi: two lines)
        li      t1, 3           # t1 counts 3, 2, 1
again:  lw      t2, 0(t0)
        add     t2, t2, t1
        sw      t2, 0(t0)
        addi    t1, t1, -1
        bnez    t1, again
