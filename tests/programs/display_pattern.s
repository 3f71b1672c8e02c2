| Sets a palette and draws a known pattern into a screen at 0x078000, in the
| shift mode (0 low, 1 medium) that the test stores in the byte at 0x500
| before the run; then idles. The pictures:
|   low:    pixel x of row y has colour ((x >> 3) + y) & 15
|   medium: the 16-pixel block b of row y takes its two plane words from
|           entry (b + y) & 3 of medium_table
        .equ    MODE_SELECT, 0x000500
        .equ    SCREEN, 0x078000
        .equ    PALETTE, 0xFF8240
        .equ    VIDEO_BASE_HIGH, 0xFF8201
        .equ    VIDEO_BASE_MID, 0xFF8203
        .equ    SHIFT_MODE, 0xFF8260
        .equ    ROWS, 200

start:
        lea     palette_values(%pc), %a1
        lea     PALETTE, %a0
        moveq   #15, %d0
1:      move.w  (%a1)+, (%a0)+
        dbra    %d0, 1b
        move.b  #(SCREEN >> 16), VIDEO_BASE_HIGH
        move.b  #((SCREEN >> 8) & 0xFF), VIDEO_BASE_MID
        move.b  MODE_SELECT, %d7
        move.b  %d7, SHIFT_MODE
        lea     SCREEN, %a0
        moveq   #0, %d1                 | row
        tst.b   %d7
        bne.s   3f

| Low resolution: 20 groups of four plane words per row, from entry
| (2 * group + row) & 15 of low_table.
2:      moveq   #0, %d2                 | group
1:      move.w  %d2, %d3
        add.w   %d3, %d3
        add.w   %d1, %d3
        and.w   #15, %d3
        lsl.w   #3, %d3
        lea     low_table(%pc), %a1
        move.l  0(%a1,%d3.w), (%a0)+
        move.l  4(%a1,%d3.w), (%a0)+
        addq.w  #1, %d2
        cmp.w   #20, %d2
        bne.s   1b
        addq.w  #1, %d1
        cmp.w   #ROWS, %d1
        bne.s   2b
        bra.s   9f

| Medium resolution: 40 blocks of two plane words per row.
3:      moveq   #0, %d2                 | block
1:      move.w  %d2, %d3
        add.w   %d1, %d3
        and.w   #3, %d3
        lsl.w   #2, %d3
        lea     medium_table(%pc), %a1
        move.l  0(%a1,%d3.w), (%a0)+
        addq.w  #1, %d2
        cmp.w   #40, %d2
        bne.s   1b
        addq.w  #1, %d1
        cmp.w   #ROWS, %d1
        bne.s   3b

9:      bra.s   9b

palette_values:
        .short  0x000, 0x700, 0x070, 0x007, 0x770, 0x077, 0x707, 0x777
        .short  0x333, 0x500, 0x050, 0x005, 0x550, 0x055, 0x505, 0x123

| Entry i: eight pixels of colour i, then eight of colour (i + 1) & 15.
low_table:
        .irp    i, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
        .short  (((\i >> 0) & 1) * 0xFF00) + ((((\i + 1) >> 0) & 1) * 0x00FF)
        .short  (((\i >> 1) & 1) * 0xFF00) + ((((\i + 1) >> 1) & 1) * 0x00FF)
        .short  (((\i >> 2) & 1) * 0xFF00) + ((((\i + 1) >> 2) & 1) * 0x00FF)
        .short  (((\i >> 3) & 1) * 0xFF00) + ((((\i + 1) >> 3) & 1) * 0x00FF)
        .endr

medium_table:
        .short  0x2277, 0x0A0A
        .short  0x2277, 0x5F5F
        .short  0xF0C3, 0x3C96
        .short  0x8E71, 0xE4B1
