/* Much output from little input: the first number (its absolute value,
 * at most 3000) says how many lines, each of a width that varies, some
 * without a newline until later, some to stderr; fflush in between. Its
 * exit status is the number, as main returns it (modulo 256 outside). */
#include <stdio.h>
#include <stdlib.h>

int main(void) {
    int n = 0;
    if (scanf("%d", &n) != 1)
        n = 7;
    const int lines = abs(n) % 3001;
    for (int i = 0; i < lines; ++i) {
        printf("%5d %*s|", i, i % 97, "x");
        if (i % 5 != 4)
            putchar('\n');
        if (i % 111 == 0)
            fprintf(stderr, "line %d\n", i);
        if (i % 250 == 0)
            fflush(stdout);
    }
    puts("end");
    return n;
}
