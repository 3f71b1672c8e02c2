| Move and control instructions working together, loaded at any address
| (position independent). Results go to 0x3000 upwards through A4:
|   0x3000  ten Fibonacci numbers from a DBF loop that calls a subroutine with
|           a LINK frame, MOVEM save and restore and a nested JSR
|   0x3028  Scc bytes after TST, NEG, NOT; EXT, SWAP, EXG, PEA results
|   0x3040  Scc bytes after RTR loaded the condition codes
|   0x3044  TRAP #0 handler: stacked pc and SR; D0 as the handler left it
|   0x3052  CHK handler mark, then the instruction after the failing CHK
|   0x3056  user mode: SR, stack pointer in a subroutine; TRAP #1 handler:
|           stacked SR and USP, then STOP
    .text
start:
    lea     trap0(%pc),%a0
    move.l  %a0,0x80.w
    lea     trap1(%pc),%a0
    move.l  %a0,0x84.w
    lea     chk_handler(%pc),%a0
    move.l  %a0,0x18.w
    lea     0x3000.w,%a4
    moveq   #0x11,%d1
    moveq   #0x22,%d2
    lea     0x4444.w,%a0
    moveq   #0,%d0
    movea.l %d0,%a2
    moveq   #1,%d0
    movea.l %d0,%a3
    moveq   #9,%d7
1:  bsr.w   fib_step
    dbf     %d7,1b

    moveq   #-5,%d0
    tst.l   %d0
    smi     (%a4)+
    seq     (%a4)+
    neg.l   %d0
    scs     (%a4)+
    not.b   %d0
    spl     (%a4)+
    move.l  %d0,(%a4)+
    ext.w   %d0
    swap    %d0
    move.l  %d0,(%a4)+
    exg     %d0,%a2
    move.l  %d0,(%a4)+
    move.l  %a2,(%a4)+
    pea     0x1234.w
    move.l  (%sp)+,(%a4)+

    pea     2f(%pc)
    move.w  #0x0015,-(%sp)
    rtr
    move.w  #0x0BAD,(%a4)+
2:  scs     (%a4)+
    seq     (%a4)+
    svs     (%a4)+
    sne     (%a4)+
    jmp     3f(%pc)
    move.w  #0x0BAD,(%a4)+

3:  move.l  #0x12345678,%d0
    trap    #0
4:  move.l  %d0,(%a4)+
    lea     4b(%pc),%a0
    move.l  %a0,(%a4)+

    moveq   #5,%d0
    chk     #10,%d0
    moveq   #20,%d0
    chk     #10,%d0
    move.w  #0x4321,(%a4)+

    lea     0x6000.w,%a0
    move.l  %a0,%usp
    move.w  #0,%sr
    move.w  %sr,(%a4)+
    bsr.s   user_sub
    trap    #1

user_sub:
    move.l  %sp,(%a4)+
    rts

| a1 = a2 + a3, stored; then a2, a3 move on by one.
fib_step:
    link    %a6,#-8
    movem.l %d1-%d2/%a0,-(%sp)
    move.l  %a2,-4(%a6)
    move.l  %a3,-8(%a6)
    movea.l -4(%a6),%a0
    move.l  -8(%a6),%d1
    lea     0(%a0,%d1.l),%a1
    move.l  %a1,(%a4)+
    moveq   #-1,%d1
    moveq   #-1,%d2
    movea.l %d1,%a0
    jsr     swap_pair(%pc)
    movem.l (%sp)+,%d1-%d2/%a0
    unlk    %a6
    rts

swap_pair:
    exg     %a2,%a3
    movea.l %a1,%a3
    rts

trap0:
    swap    %d0
    not.w   %d0
    move.l  2(%sp),(%a4)+
    move.w  (%sp),(%a4)+
    rte

chk_handler:
    move.w  #0xC4C4,(%a4)+
    rte

trap1:
    move.w  (%sp),(%a4)+
    move.l  %usp,%a0
    move.l  %a0,(%a4)+
    stop    #0x2700
end:
