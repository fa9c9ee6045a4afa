# Insertion sort of a word array in .data, smallest first. The array is
# loaded with the program at 0x1000; watch it change in the memory dump.
# The program ends at the label `done`: run it with --run-to done.

        .data
        .globl  numbers
numbers:
        .word   31, -4, 15, 9, 26, 0, -17, 8
numbers_end:                    # just past the last number

        .text
        .globl  _start
_start:
        la      a0, numbers     # a0 -> the first number
        la      a1, numbers_end
        addi    t0, a0, 4       # t0 -> the next number to insert; all
                                # the numbers before it are sorted
outer:
        bgeu    t0, a1, done
        lw      t2, 0(t0)       # t2 = key, the number to insert
        mv      t1, t0          # t1 -> the hole it may go into
inner:
        beq     t1, a0, insert  # at the start: key is the smallest yet
        lw      t3, -4(t1)      # t3 = the number left of the hole
        ble     t3, t2, insert  # signed compare: -17 sorts before 0
        sw      t3, 0(t1)       # move it right; the hole moves left
        addi    t1, t1, -4      # a word is 4 bytes
        j       inner
insert:
        sw      t2, 0(t1)
        addi    t0, t0, 4
        j       outer

done:   j       done            # sorted: nothing more to do
