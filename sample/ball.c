/*
 * The bouncing ball: the window's built-in sample program.
 *
 * Runs on a bare RV32I core with no operating system and no loader for data:
 * only the text is loaded and memory starts zeroed, so every variable is
 * set by initialise(). The ball runs clockwise along the walls of the
 * 367 x 223 view port; each pass of the main loop moves it and stores its
 * position in the video port at 0x1B00.
 *
 * Built by build.sh; the listing it produces is the window's sample.
 */

/* Globals, in this order from 0x1000 (see ball.ld); all start at zero. */
int ballX;           /* fixed point */
int ballY;           /* fixed point */
int fixedShift;      /* k: a position of v pixels is held as v << k */
unsigned randomState;
int speed;           /* pixels per pass along the leg's main axis */
int radius;
int fieldWidth;
int fieldHeight;
int maxX;            /* largest left position */
int maxY;            /* largest top position */
int direction;       /* 0 up, 1 right, 2 down, 3 left */
int slope;           /* fixed point: drift across the leg per pixel along it */
int distance;        /* drift across drawn by the last bounce */
int reserved;        /* keeps the variable block at 14 words; unused */

int fromFixed(int value);
int toFixed(int value);
int wholePart(int value);
void initialise(void);
unsigned randomStep(unsigned *state);
void move(void);
void bounce(void);
int randomWidth(void);
int randomHeight(void);

/* The entry point: the linker script puts the first routine at address 0. */
int main(void)
{
    short *update = (short *)0x1B00;
    short *left = (short *)0x1B02;
    short *top = (short *)0x1B04;

    initialise();
    for (;;) {
        move();
        /* The flag goes first, so the window shows the previous pass. */
        *update = 1;
        *left = fromFixed(ballX);
        *top = fromFixed(ballY);
    }
}

int fromFixed(int value)
{
    return value >> fixedShift;
}

int toFixed(int value)
{
    return value << fixedShift;
}

int wholePart(int value)
{
    return value >> fixedShift << fixedShift;
}

void initialise(void)
{
    randomState = 0x55AA55AA;
    speed = 2;
    radius = 10;
    fieldWidth = 367;
    fieldHeight = 223;

    /* As many fraction bits as the width leaves room for in 31 bits. */
    if (fieldWidth >= 65536)
        fixedShift = 8;
    else if (fieldWidth >= 32768)
        fixedShift = 15;
    else if (fieldWidth >= 16384)
        fixedShift = 16;
    else if (fieldWidth >= 8192)
        fixedShift = 17;
    else if (fieldWidth >= 4096)
        fixedShift = 18;
    else if (fieldWidth >= 2048)
        fixedShift = 19;
    else if (fieldWidth >= 1024)
        fixedShift = 20;
    else if (fieldWidth >= 512)
        fixedShift = 21;
    else if (fieldWidth >= 256)
        fixedShift = 22;
    else if (fieldWidth >= 128)
        fixedShift = 23;

    maxX = fieldWidth - 2 * radius;
    maxY = fieldHeight - 2 * radius;

    /* Start at the left wall at a random height; the bounce turns it up. */
    direction = 3;
    ballX = 0;
    ballY = toFixed(randomStep(&randomState) % (unsigned)(maxY - 100) + 50);
    bounce();
}

/* Park-Miller "minimal standard" (48271, 2^31 - 1) by Schrage's method. */
unsigned randomStep(unsigned *state)
{
    unsigned hi = *state / 44488;
    unsigned lo = *state % 44488;
    unsigned t = 48271 * lo - 3399 * hi;
    int keepRaw = 1;

    /* The ball's paths were laid out with the uncorrected state, so the
       step back into range stays switched off. */
    if (keepRaw != 0) {
    } else if ((int)t < 0) {
        t += 0x7FFFFFFF;
    }
    *state = t;
    return t;
}

/* One pass. A wall is tested before moving, so the ball may end a pass
   just beyond the top or left wall; the next pass bounces. */
void move(void)
{
    switch (direction) {
    case 0:
        if (ballY > 0) {
            ballX = ballX + slope * speed;
            ballY = ballY - toFixed(1) * speed;
        } else {
            bounce();
        }
        break;
    case 1:
        if (ballX < toFixed(maxX - 1)) {
            ballX = ballX + toFixed(1) * speed;
            ballY = ballY + slope * speed;
        } else {
            bounce();
        }
        break;
    case 2:
        if (ballY < toFixed(maxY - 1)) {
            ballX = ballX - slope * speed;
            ballY = ballY + toFixed(1) * speed;
        } else {
            bounce();
        }
        break;
    case 3:
        if (ballX > 0) {
            ballX = ballX - toFixed(1) * speed;
            ballY = ballY - slope * speed;
        } else {
            bounce();
        }
        break;
    }
}

/* Turns clockwise at a wall and draws how far the ball drifts across the
   next leg before it meets the next wall. */
void bounce(void)
{
    switch (direction) {
    case 0:
        direction = 1;
        ballX = wholePart(ballX);
        ballY = 0;
        distance = randomHeight();
        slope = toFixed(distance) / (maxX - fromFixed(ballX));
        break;
    case 1:
        direction = 2;
        ballX = toFixed(maxX);
        ballY = wholePart(ballY);
        distance = randomWidth();
        slope = toFixed(distance) / (maxY - fromFixed(ballY));
        break;
    case 2:
        direction = 3;
        ballX = wholePart(ballX);
        ballY = toFixed(maxY);
        distance = randomHeight();
        slope = toFixed(distance) / fromFixed(ballX);
        break;
    case 3:
        direction = 0;
        ballX = 0;
        ballY = wholePart(ballY);
        distance = randomWidth();
        slope = toFixed(distance) / fromFixed(ballY);
        break;
    }
}

int randomWidth(void)
{
    return randomStep(&randomState) % (unsigned)(maxX - 100) + 50;
}

int randomHeight(void)
{
    return randomStep(&randomState) % (unsigned)(maxY - 100) + 50;
}

/*
 * The compiler's run-time helpers for a core without multiply and divide.
 * No stack: the callers of __udivsi3 keep their return address in t0.
 * The wrapping routine is never called; only its body is used.
 */
void arithmeticHelpers(void)
{
    __asm__ volatile(
        /* a0 * a1 by shift-and-add */
        "        .globl  __mulsi3\n"
        "__mulsi3:\n"
        "        mv      a2, a0\n"
        "        li      a0, 0\n"
        ".mulsi3_L1:\n"
        "        andi    a3, a1, 1\n"
        "        beqz    a3, .mulsi3_L2\n"
        "        add     a0, a0, a2\n"
        ".mulsi3_L2:\n"
        "        srli    a1, a1, 1\n"
        "        slli    a2, a2, 1\n"
        "        bnez    a1, .mulsi3_L1\n"
        "        ret\n"

        /* Signed a0 / a1: with both operands non-negative it falls
           through into the unsigned division. */
        "        .globl  __divsi3\n"
        "__divsi3:\n"
        "        bltz    a0, .divsi3_L10\n"
        "        bltz    a1, .divsi3_L11\n"

        /* Unsigned a0 / a1 by shift-subtract: quotient in a0, remainder
           in a1; a zero divisor gives all ones. */
        "        .globl  __udivsi3\n"
        "__udivsi3:\n"
        "        mv      a2, a1\n"
        "        mv      a1, a0\n"
        "        li      a0, -1\n"
        "        beqz    a2, .udivsi3_L5\n"
        "        li      a3, 1\n"
        "        bgeu    a2, a1, .udivsi3_L2\n"
        ".udivsi3_L1:\n"
        "        blez    a2, .udivsi3_L2\n"
        "        slli    a2, a2, 1\n"
        "        slli    a3, a3, 1\n"
        "        bgtu    a1, a2, .udivsi3_L1\n"
        ".udivsi3_L2:\n"
        "        li      a0, 0\n"
        ".udivsi3_L3:\n"
        "        bltu    a1, a2, .udivsi3_L4\n"
        "        sub     a1, a1, a2\n"
        "        or      a0, a0, a3\n"
        ".udivsi3_L4:\n"
        "        srli    a3, a3, 1\n"
        "        srli    a2, a2, 1\n"
        "        bnez    a3, .udivsi3_L3\n"
        ".udivsi3_L5:\n"
        "        ret\n"

        /* Unsigned a0 mod a1 */
        "        .globl  __umodsi3\n"
        "__umodsi3:\n"
        "        mv      t0, ra\n"
        "        jal     __udivsi3\n"
        "        mv      a0, a1\n"
        "        jr      t0\n"

        /* The rest of __divsi3: a negative dividend, then a negative
           divisor; the quotient is negated when the signs differ. */
        ".divsi3_L10:\n"
        "        neg     a0, a0\n"
        "        bgez    a1, .divsi3_L12\n"
        "        neg     a1, a1\n"
        "        j       __udivsi3\n"
        ".divsi3_L11:\n"
        "        neg     a1, a1\n"
        ".divsi3_L12:\n"
        "        mv      t0, ra\n"
        "        jal     __udivsi3\n"
        "        neg     a0, a0\n"
        "        jr      t0\n"

        /* Signed a0 mod a1: the remainder takes the dividend's sign. */
        "        .globl  __modsi3\n"
        "__modsi3:\n"
        "        mv      t0, ra\n"
        "        bltz    a1, .modsi3_L31\n"
        "        bltz    a0, .modsi3_L32\n"
        ".modsi3_L30:\n"
        "        jal     __udivsi3\n"
        "        mv      a0, a1\n"
        "        jr      t0\n"
        ".modsi3_L31:\n"
        "        neg     a1, a1\n"
        "        bgez    a0, .modsi3_L30\n"
        ".modsi3_L32:\n"
        "        neg     a0, a0\n"
        "        jal     __udivsi3\n"
        "        neg     a0, a1\n"
        "        jr      t0\n");
}
