/* What compilers make of data: initialised and zeroed globals, constants,
 * strings (merged by the linker when equal or a tail of another), a switch
 * turned into a jump table, static locals, pointers to functions and to
 * data, 64-bit and floating-point constants. */
typedef unsigned int u32;

int counter = 7;
int zeroed;
static int hidden = 3;
static char buffer[40];
const int primes[] = {2, 3, 5, 7, 11, 13, 17, 19};
const char *const names[] = {"alpha", "beta", "gamma", "ha", "alpha"};
long long big = 0x123456789abcdefLL;
double ratio = 1.5;
struct point {
    short x, y;
    char tag;
} origin = {-1, 2, 'o'};
int (*handler)(int);

static int twice(int v) {
    return 2 * v;
}

int classify(int v) {
    switch (v) {
    case 0: return 10;
    case 1: return 21;
    case 2: return 32;
    case 3: return 43;
    case 4: return 54;
    case 5: return 65;
    case 7: return 87;
    default: return -1;
    }
}

int next(void) {
    static int calls;
    return ++calls + hidden;
}

const char *pick(u32 i) {
    static const char *const words[] = {"one", "two", "three", "one"};
    return i < 4 ? words[i] : "lots";
}

int fill(const char *s) {
    int n = 0;
    while (s[n] && n < 39) {
        buffer[n] = s[n];
        ++n;
    }
    buffer[n] = 0;
    return n;
}

int test(void) {
    handler = twice;
    int total = counter + zeroed + primes[3] + handler(5) + next();
    total += fill(names[1]) + fill(pick(2)) + classify(total & 7);
    total += (int)(big >> 32) + (int)(ratio * 4) + origin.x + origin.tag;
    return total;
}
