/* Initialised globals, string literals, a switch with a jump table, a
 * zeroed array and a function pointer: code that reads .rodata, .data,
 * .sdata and .bss. */
int table[8] = {3, 1, 4, 1, 5, 9, 2, 6};
short halves[3] = {-1, 2, -3};
char buffer[64];
static const char *const names[] = {"zero", "one", "two", "three", "four"};
int counter = 7;

static int classify(int x) {
    switch (x & 7) {
    case 0: return 11;
    case 1: return 22;
    case 2: return 35;
    case 3: return 47;
    case 4: return 58;
    case 5: return 61;
    case 6: return 73;
    default: return 89;
    }
}

static int length(const char *s) {
    int n = 0;
    while (s[n])
        ++n;
    return n;
}

static int twice(int x) {
    return 2 * x;
}
int (*volatile hook)(int) = twice;

int main(void) {
    int sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += classify(table[i]) * halves[i % 3];
    for (int i = 0; i < 5; ++i) {
        sum += length(names[i]);
        buffer[i] = names[i][0];
    }
    counter += sum;
    return hook(sum) / (counter | 1) + buffer[2];
}
