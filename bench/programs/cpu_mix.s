| The benchmark's CPU mix: a ROM image of at most 192 KB, so it runs at
| 0xFC0000. It starts a 200 Hz MFP timer C and a VBL handler that writes the
| sound chip, drops to user mode at interrupt level 3 and then loops forever
| over copies and fills with MOVE and MOVEM, arithmetic and compare-and-branch
| loops, multiplications and divisions, shifts and bit operations, and
| subroutine calls. Results land in the screen at 0x078000, so drawn frames
| show a changing picture; D7 counts the rounds of the main loop.
| Code is reached only through pc-relative addresses (nothing is linked).
        .equ    SCREEN, 0x078000
        .equ    BUFFER, 0x020000        | 8 KB of data the loops read and change
        .equ    USER_STACK, 0x060000
        .equ    TICKS, 0x0004BA         | timer C ticks
        .equ    VBLS, 0x000462          | vertical blanks
        .equ    PALETTE, 0xFFFF8240
        .equ    PSG_SELECT, 0xFFFF8800
        .equ    PSG_WRITE, 0xFFFF8802

| The image header: the stack and the reset pc, and the configuration word at
| offset 0x1C (country 1: a 50 Hz machine). The version word (offset 2) is 0,
| which no ROM patch matches.
        .long   0x00070000              | supervisor stack
        .long   0x00FC0030              | reset pc: start
        .space  0x14
        .short  0x0003
        .space  0x12

start:
        lea     vbl(%pc), %a0
        move.l  %a0, 0x70.w
        lea     timer_c(%pc), %a0
        move.l  %a0, 0x114.w            | MFP channel 5 with vector base 0x40
        move.b  #0x48, 0xFFFFFA17.w     | VR: vectors 0x40-0x4F, software end of interrupt
        move.b  #0x20, 0xFFFFFA09.w     | IERB: timer C
        move.b  #0x20, 0xFFFFFA15.w     | IMRB: timer C
        move.b  #192, 0xFFFFFA23.w      | TCDR: 192 ticks
        move.b  #0x50, 0xFFFFFA1D.w     | TCDCR: timer C delay mode, prescaler 64
        move.b  #(SCREEN >> 16), 0xFFFF8201.w
        move.b  #((SCREEN >> 8) & 0xFF), 0xFFFF8203.w
        lea     palette_values(%pc), %a1
        lea     PALETTE, %a0
        moveq   #15, %d0
1:      move.w  (%a1)+, (%a0)+
        dbra    %d0, 1b
        move.b  #7, PSG_SELECT          | mixer: tone A only
        move.b  #0x3E, PSG_WRITE
| A pattern in the data buffer.
        lea     BUFFER, %a0
        move.l  #0x9E3779B9, %d1
        move.w  #2047, %d0
2:      move.l  %d1, (%a0)+
        rol.l   #7, %d1
        addi.l  #0x7F4A7C15, %d1
        dbra    %d0, 2b
        lea     USER_STACK, %a0
        move.l  %a0, %usp
        moveq   #0, %d7
        move.w  #0x0300, %sr            | user mode, levels 4 and above let through

main:
        addq.l  #1, %d7
        bsr     copy_move
        bsr     fill_movem
        bsr     copy_movem
        bsr     arith
        bsr     muldiv
        bsr     shifts_bits
        moveq   #11, %d0
        bsr     fib
        move.l  %d0, BUFFER+0x1FFC
        move.l  %d7, -(%sp)
        pea     BUFFER+0x100
        jsr     checksum(%pc)
        addq.l  #8, %sp
        move.l  %d0, BUFFER+0x1FF8
        bra     main

| 2 KB from the buffer to the top of the screen, MOVE.L (An)+,(An)+.
copy_move:
        lea     BUFFER, %a0
        lea     SCREEN, %a1
        move.w  #127, %d0
1:      move.l  (%a0)+, (%a1)+
        move.l  (%a0)+, (%a1)+
        move.l  (%a0)+, (%a1)+
        move.l  (%a0)+, (%a1)+
        dbra    %d0, 1b
        rts

| 4000 bytes of the screen filled downwards with MOVEM.L to -(An).
fill_movem:
        move.l  %d7, %d0
        move.l  %d0, %d1
        not.l   %d1
        move.l  %d0, %d2
        swap    %d2
        move.l  %d1, %d3
        swap    %d3
        move.l  %d0, %d4
        lsl.l   #4, %d4
        move.l  %d1, %d5
        lsr.l   #4, %d5
        movea.l %d2, %a2
        movea.l %d3, %a3
        movea.l %d4, %a4
        movea.l %d5, %a5
        lea     SCREEN+0x1800+4000, %a1
        moveq   #99, %d6
1:      movem.l %d0-%d5/%a2-%a5, -(%a1)
        dbra    %d6, 1b
        rts

| 2000 bytes from the buffer into the screen, MOVEM.L in and out.
copy_movem:
        lea     BUFFER+0x800, %a0
        lea     SCREEN+0x3000, %a1
        moveq   #49, %d6
1:      movem.l (%a0)+, %d0-%d5/%a2-%a5
        movem.l %d0-%d5/%a2-%a5, (%a1)
        lea     40(%a1), %a1
        dbra    %d6, 1b
        rts

| Sums, counts and a search over 512 words, then a counting loop.
arith:
        lea     BUFFER, %a0
        moveq   #0, %d0                 | sum
        moveq   #0, %d1                 | words with the top bit set
        move.l  %d7, %d3                | a running difference
        move.w  #511, %d2
1:      move.w  (%a0)+, %d4
        add.w   %d4, %d0
        cmpi.w  #0x8000, %d4
        bcs.s   2f
        addq.w  #1, %d1
2:      ext.l   %d4
        sub.l   %d4, %d3
        bpl.s   3f
        neg.l   %d3
3:      cmp.w   %d0, %d4
        bne.s   4f
        addq.w  #1, %d1
4:      dbra    %d2, 1b
        lea     BUFFER+0x400, %a0
        add.w   %d0, (%a0)+             | the buffer changes from round to round
        add.w   %d1, (%a0)+
        add.l   %d3, (%a0)+
        moveq   #0, %d0
        move.l  #300, %d1
5:      addq.l  #3, %d0
        add.l   %d0, %d3
        subx.l  %d1, %d3
        subq.l  #1, %d1
        cmp.l   #150, %d1
        bgt.s   5b
        tst.l   %d1
        bne.s   5b
        move.l  %d3, (%a0)
        rts

| Products and quotients of words from the buffer.
muldiv:
        lea     BUFFER+0x200, %a0
        moveq   #31, %d3
1:      move.w  (%a0)+, %d0
        move.w  %d0, %d1
        mulu.w  #12345, %d1
        move.w  (%a0)+, %d2
        muls.w  %d2, %d0
        andi.l  #0x00FFFFFF, %d1
        divu.w  #1000, %d1
        ori.w   #1, %d2
        ext.l   %d0
        divs.w  %d2, %d0
        add.l   %d1, %d0
        move.l  %d0, -4(%a0)
        dbra    %d3, 1b
        rts

| Shifts, rotates, logic and single-bit operations on a register pair.
shifts_bits:
        move.l  %d7, %d0
        move.l  BUFFER+0x300, %d1
        moveq   #63, %d3
1:      lsl.l   #3, %d1
        asr.w   #2, %d1
        rol.l   #5, %d1
        ror.w   %d3, %d1
        lsr.l   #1, %d0
        eor.l   %d1, %d0
        andi.w  #0x7FFF, %d1
        or.l    %d1, %d0
        not.w   %d1
        btst    %d3, %d0
        beq.s   2f
        bset    #7, %d1
2:      bchg    #3, %d0
        bclr    %d3, %d1
        roxl.l  #1, %d0
        asl.l   %d3, %d1
        dbra    %d3, 1b
        move.l  %d0, BUFFER+0x300
        move.l  %d1, BUFFER+0x304
        rts

| Recursive Fibonacci: D0.W = n in, D0.L = fib(n) out.
fib:
        cmpi.w  #2, %d0
        bcs.s   1f
        move.w  %d0, -(%sp)
        subq.w  #1, %d0
        bsr.s   fib
        move.w  (%sp)+, %d1
        move.l  %d0, -(%sp)
        move.w  %d1, %d0
        subq.w  #2, %d0
        bsr.s   fib
        add.l   (%sp)+, %d0
1:      rts

| A compiled-C-like function: checksum(words, seed) with a frame and saved
| registers; the result in D0.
checksum:
        link    %a6, #-4
        movem.l %d2-%d3/%a2, -(%sp)
        movea.l 8(%a6), %a2
        move.l  12(%a6), %d0
        move.w  #63, %d2
1:      moveq   #0, %d3
        move.w  (%a2)+, %d3
        add.l   %d3, %d0
        move.l  %d0, -4(%a6)
        rol.l   #1, %d0
        eor.l   %d3, %d0
        dbra    %d2, 1b
        movem.l (%sp)+, %d2-%d3/%a2
        unlk    %a6
        rts

vbl:
        addq.l  #1, VBLS.w
        movem.l %d0-%d1, -(%sp)
        move.l  VBLS.w, %d0
        move.b  #0, PSG_SELECT          | tone A period, low byte
        move.b  %d0, PSG_WRITE
        move.b  #8, PSG_SELECT          | channel A volume
        move.w  %d0, %d1
        andi.w  #15, %d1
        move.b  %d1, PSG_WRITE
        move.w  %d0, PALETTE+2          | colour 1 follows the frames
        movem.l (%sp)+, %d0-%d1
        rte

timer_c:
        addq.l  #1, TICKS.w
        bclr    #5, 0xFFFFFA11.w        | ISRB: end of the timer C interrupt
        rte

palette_values:
        .short  0x000, 0x700, 0x070, 0x007, 0x770, 0x707, 0x077, 0x777
        .short  0x300, 0x030, 0x003, 0x330, 0x303, 0x033, 0x333, 0x555
