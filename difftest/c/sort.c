/* Sorting on the stack: insertion sort and a recursive quicksort of the same
 * pseudo-random data, then a check that both agree and are ordered. */
typedef unsigned int u32;
typedef unsigned long long u64;

static u32 next(u32 *state) {
    u32 x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return *state = x;
}

static void insertion(int *a, int n) {
    for (int i = 1; i < n; ++i) {
        int v = a[i], j = i - 1;
        while (j >= 0 && a[j] > v) {
            a[j + 1] = a[j];
            --j;
        }
        a[j + 1] = v;
    }
}

static void quick(int *a, int lo, int hi) {
    if (lo >= hi) return;
    int pivot = a[(lo + hi) / 2], i = lo, j = hi;
    while (i <= j) {
        while (a[i] < pivot) ++i;
        while (a[j] > pivot) --j;
        if (i <= j) {
            int t = a[i];
            a[i++] = a[j];
            a[j--] = t;
        }
    }
    quick(a, lo, j);
    quick(a, i, hi);
}

u64 test(void) {
    int a[150], b[150];
    u32 state = 2463534242u;
    for (int i = 0; i < 150; ++i) a[i] = b[i] = (int)next(&state) % 1000;
    insertion(a, 150);
    quick(b, 0, 149);
    u64 sum = 0;
    int ordered = 1;
    for (int i = 0; i < 150; ++i) {
        ordered &= a[i] == b[i] && (i == 0 || a[i - 1] <= a[i]);
        sum = sum * 31 + (u32)a[i];
    }
    return sum ^ (u64)ordered << 63;
}
