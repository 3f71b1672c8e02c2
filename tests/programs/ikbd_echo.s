| A ROM at 0xE00000 that asks the keyboard processor for relative mouse
| reports, then stores every byte the keyboard ACIA receives: the bytes from
| 0x10000 on, their count in the long at 0xFFFC.
	.long	0x00080000		| initial supervisor stack
	.long	0x00E00008		| initial program counter: the code below
	move.w	#0x2700, %sr
	lea	0x10000, %a0
	moveq	#0, %d7
	move.l	%d7, 0x0000FFFC
	move.b	#0x08, 0xFFFFFC02.w	| relative mouse mode
1:	btst	#0, 0xFFFFFC00.w	| receive register full?
	beq.s	1b
	move.b	0xFFFFFC02.w, (%a0)+
	addq.l	#1, %d7
	move.l	%d7, 0x0000FFFC
	bra.s	1b
