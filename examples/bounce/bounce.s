# A ball under gravity: it falls, bounces on the floor a little lower each
# time, and drifts between the side walls. When it has come to rest it is
# kicked up again. Each frame it writes its place to the video port.
#
# The port at 0x1B00 holds three 16-bit fields: an update flag, then the
# ball's left and top in pixels. Write left and top first and the flag
# last: the flag is what makes the window (or the runner) show the ball.

        .equ    PORT, 0x1B00
        .equ    MAX_LEFT, 347   # the view is 367 by 223 pixels,
        .equ    MAX_TOP, 203    # the ball 20 by 20
        .equ    SCALE, 4        # the height is kept in 1/16 pixels
        .equ    GRAVITY, 6      # added to the fall speed each frame
        .equ    KICK, 190       # the upward speed of a kick, in 1/16 pixels
        .equ    PACE, 150       # delay loop rounds per frame

        .text
        .globl  _start
_start:
        li      s0, PORT
        li      s1, 0           # s1 = left, in pixels
        li      s2, 3           # s2 = sideways speed, pixels per frame
        li      s3, 0           # s3 = top, in 1/16 pixels
        li      s4, 0           # s4 = fall speed, 1/16 pixels per frame
        li      s5, MAX_TOP << SCALE
frame:
        # Fall: speed up, then move down (a negative speed moves up).
        addi    s4, s4, GRAVITY
        add     s3, s3, s4
        blt     s3, s5, sideways
        # On the floor: bounce back up, keeping 3/4 of the speed.
        mv      s3, s5
        srai    t0, s4, 2       # t0 = speed / 4
        sub     s4, t0, s4      # speed = -(speed - speed / 4)
        li      t0, -GRAVITY
        blt     s4, t0, sideways
        li      s4, -KICK       # too slow to bounce: kick it up again

sideways:
        add     s1, s1, s2
        bltz    s1, left_wall
        li      t0, MAX_LEFT
        ble     s1, t0, show
        sub     s1, t0, s1      # past the right wall by d: come back d
        add     s1, s1, t0
        neg     s2, s2
        j       show
left_wall:
        neg     s1, s1
        neg     s2, s2

show:
        srai    t0, s3, SCALE   # top in whole pixels
        sh      s1, 2(s0)       # left
        sh      t0, 4(s0)       # top
        li      t0, 1
        sh      t0, 0(s0)       # the flag last: show the ball now

        # Wait a little, so that the window shows a few frames per tick
        # (it runs 750 instructions per 20 ms by default).
        li      t0, PACE
wait:   addi    t0, t0, -1
        bnez    t0, wait
        j       frame
