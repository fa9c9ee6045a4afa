/* scanf("%d") until the end of input, a token that is not a number skipped
 * with getchar; the numbers kept in an array malloc and realloc grow,
 * sorted with qsort, printed in several formats, with their sum and mean.
 * Exits with the count of numbers. */
#include <stdio.h>
#include <stdlib.h>

static int compare(const void *a, const void *b) {
    const int x = *(const int *)a, y = *(const int *)b;
    return (x > y) - (x < y);
}

int main(void) {
    size_t count = 0, room = 2, skipped = 0;
    int *numbers = malloc(room * sizeof *numbers);
    if (numbers == NULL)
        return 100;
    for (;;) {
        int n;
        const int got = scanf("%d", &n);
        if (got == EOF)
            break;
        if (got == 0) {
            if (getchar() == EOF)
                break;
            ++skipped;
            continue;
        }
        if (count == room) {
            room *= 2;
            int *grown = realloc(numbers, room * sizeof *numbers);
            if (grown == NULL)
                return 101;
            numbers = grown;
        }
        numbers[count++] = n;
    }
    qsort(numbers, count, sizeof *numbers, compare);
    long long sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += numbers[i];
        printf("%6d %08x %-12o|%u\n", numbers[i], (unsigned)numbers[i], (unsigned)numbers[i],
               (unsigned)numbers[i]);
    }
    printf("%u numbers, %u skipped, sum %lld", (unsigned)count, (unsigned)skipped, sum);
    if (count)
        printf(", mean %lld, min %d, max %d", sum / (long long)count, numbers[0],
               numbers[count - 1]);
    puts("");
    free(numbers);
    return (int)count;
}
