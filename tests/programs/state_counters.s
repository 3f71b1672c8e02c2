| A ROM at 0xE00000 that counts its loop passes in d5 and at 0x10000, vertical
| blanks in d6 and at 0x10004, and MFP timer A interrupts in d7 and at 0x10008.
	.long	0x00080000		| initial supervisor stack
	.long	0x00E00008		| initial program counter: the code below
	lea	vbl(%pc), %a0
	move.l	%a0, 0x70.w		| VBL vector
	lea	timer_a(%pc), %a0
	move.l	%a0, 0x134.w		| MFP channel 13 with vector base 0x40
	lea	0x10000, %a1		| the counters in RAM
	moveq	#0, %d5
	moveq	#0, %d6
	moveq	#0, %d7
	move.b	#0x40, 0xFFFFFA17.w	| VR: vectors 0x40-0x4F, automatic end of interrupt
	move.b	#0x20, 0xFFFFFA07.w	| IERA: timer A
	move.b	#0x20, 0xFFFFFA13.w	| IMRA: timer A
	move.b	#96, 0xFFFFFA1F.w	| TADR: 96 ticks
	move.b	#7, 0xFFFFFA19.w	| TACR: delay mode, prescaler 200
	move.w	#0x2300, %sr		| let levels 4 and above through
1:	addq.l	#1, %d5
	move.l	%d5, (%a1)
	bra.s	1b
vbl:
	addq.l	#1, %d6
	move.l	%d6, 4(%a1)
	rte
timer_a:
	addq.l	#1, %d7
	move.l	%d7, 8(%a1)
	rte
