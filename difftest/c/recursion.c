/* Recursion: Fibonacci, Ackermann, Towers of Hanoi, mutual recursion and a
 * call through a function pointer; deep enough to use the stack for real. */
typedef unsigned int u32;
typedef unsigned long long u64;

static u32 fib(u32 n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

static u32 ackermann(u32 m, u32 n) {
    if (m == 0) return n + 1;
    if (n == 0) return ackermann(m - 1, 1);
    return ackermann(m - 1, ackermann(m, n - 1));
}

static u32 hanoi(int n, int from, int to, int via, u32 trace) {
    if (n == 0) return trace;
    trace = hanoi(n - 1, from, via, to, trace);
    trace = trace * 7 + (u32)(from * 3 + to);
    return hanoi(n - 1, via, to, from, trace);
}

static int is_odd(u32 n);
static int is_even(u32 n) { return n == 0 ? 1 : is_odd(n - 1); }
static int is_odd(u32 n) { return n == 0 ? 0 : is_even(n - 1); }

static u32 apply(u32 (*f)(u32), u32 v) { return f(v); }

static u32 depth(u32 n, volatile u32 *sink) {
    u32 local[8];
    for (int i = 0; i < 8; ++i) local[i] = n * (u32)i;
    *sink += local[n % 8];
    return n == 0 ? local[3] : depth(n - 1, sink) + local[n % 8];
}

u64 test(void) {
    volatile u32 sink = 0;
    u32 a = fib(18);                 /* 2584 */
    u32 b = ackermann(2, 3);         /* 9 */
    u32 c = hanoi(10, 1, 3, 2, 0);
    u32 d = (u32)is_even(301) << 1 | (u32)is_odd(301);
    u32 e = apply(fib, 12);
    u32 f = depth(200, &sink);
    return (u64)(a * 65599u + b) << 32 | (c ^ d ^ e * 31 ^ f ^ sink);
}
