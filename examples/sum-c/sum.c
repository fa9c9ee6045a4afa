/* Reads integers until the end of its input and prints the running sum
 * after each; then the numbers above their mean, which it keeps in an array
 * that malloc and realloc grow. Its exit status is the count of numbers
 * (modulo 256); with no numbers at all it says so and ends with status 1. */
#include <stdio.h>
#include <stdlib.h>

int main(void) {
    size_t count = 0, room = 4;
    int *numbers = malloc(room * sizeof *numbers);
    long sum = 0;
    int n;
    if (numbers == NULL) {
        puts("out of memory");
        return 2;
    }
    while (scanf("%d", &n) == 1) {
        if (count == room) {
            room *= 2;
            int *grown = realloc(numbers, room * sizeof *numbers);
            if (grown == NULL) {
                puts("out of memory");
                return 2;
            }
            numbers = grown;
        }
        numbers[count++] = n;
        sum += n;
        printf("%d -> sum %ld\n", n, sum);
    }
    if (count == 0) {
        puts("no numbers");
        return 1;
    }
    printf("above the mean of %ld/%u:", sum, (unsigned)count);
    for (size_t i = 0; i < count; ++i)
        if ((long)numbers[i] * (long)count > sum)
            printf(" %d", numbers[i]);
    putchar('\n');
    free(numbers);
    return (int)count;
}
