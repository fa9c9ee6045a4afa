# Squares of 1 to 5, in RARS' dialect: its macros with %arguments,
# .eqv NAME value, operands separated by blanks, and b. It starts at the
# first instruction and ends by running past the last one, as RARS runs it.
.eqv PRINT_INT 1
.eqv PRINT_CHAR 11
.eqv COUNT 5

.macro print_int (%reg)
    li a7 PRINT_INT
    mv a0 %reg
    ecall
.end_macro

.macro print_char(%c)
    li a7 PRINT_CHAR
    li a0 %c
    ecall
.end_macro

# Squares %n into %dest by adding (no mul): its loop label is each call's own.
.macro square(%dest, %n)
    li %dest 0
    mv t6 %n
again:
    beqz t6 done
    add %dest %dest %n
    addi t6 t6 -1
    b again
done:
.end_macro

    .text
    li s0 1
    li s1 COUNT
next:
    square(s2, s0)
    print_int(s2)
    print_char(' ')
    addi s0 s0 1
    ble s0 s1 next
    print_char('\n')
main:                   # not where RARS starts: the first instruction is
