| A ROM at 0xE00000 that jumps to an odd address twice in a row: first to
| 0x1001, then, from the address-error handler, to 0x1003, two bytes above the
| first fault. Each address error stores its fault address at FAULTS + 4k and
| counts itself in d7; after the second the program idles.
	.equ	FAULTS, 0x600

	.long	0x00080000		| initial supervisor stack
	.long	0x00E00008		| initial program counter: the code below
	lea	address_error(%pc), %a0
	move.l	%a0, 0x0C.w
	lea	FAULTS, %a2
	moveq	#0, %d7
	movea.l	#0x1001, %a1
	jmp	(%a1)

address_error:
	addq.l	#1, %d7
	move.l	2(%sp), (%a2)+		| the fault address of the group-0 frame
	cmp.l	#1, %d7
	bne.s	1f
	movea.l	#0x1003, %a1
	jmp	(%a1)
1:	bra.s	1b
