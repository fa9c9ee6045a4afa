# Entry for the simulator: the stack pointer comes from the loader. main's
# return value stays in a0; the run ends at `done`, always address 4, which
# the runner's --run-to stops at.
    .section .text.start, "ax"
    .globl _start
_start:
    jal ra, main
    .globl done
done:
    j done
