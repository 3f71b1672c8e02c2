| A ROM at 0xE00000 that probes I/O addresses the way an operating system
| looks for optional hardware: each access runs with a bus-error handler in
| place. For probe k the 8 bytes at RESULTS + 8k receive, when the access
| faulted, the size of the exception frame on the stack (14 for one bus
| error), the number of times the handler ran and the access address from
| the frame; all three stay 0 when it did not fault.
| DONE receives 0xCAFE when every probe has run.
	.equ	RESULTS, 0x600
	.equ	DONE, 0x6FE

	.long	0x00080000		| initial supervisor stack
	.long	0x00E00008		| initial program counter: the code below
	lea	bus_error(%pc), %a0
	move.l	%a0, 0x08.w
	lea	probes(%pc), %a3
	lea	RESULTS, %a2
next:	move.l	(%a3)+, %d2		| address; 0 ends the list
	beq.s	done
	move.w	(%a3)+, %d3		| 1 byte, 2 word, 4 long
	movea.l	%d2, %a0
	clr.l	(%a2)
	clr.l	4(%a2)
	bsr.s	probe
	addq.l	#8, %a2
	bra.s	next
done:	move.w	#0xCAFE, DONE
1:	bra.s	1b

probe:	movea.l	%sp, %a6		| the stack as the handler must leave it
	cmp.w	#1, %d3
	bne.s	1f
	move.b	(%a0), %d4
	rts
1:	cmp.w	#2, %d3
	bne.s	2f
	move.w	(%a0), %d4
	rts
2:	move.l	(%a0), %d4
	rts

| The frame is dropped and the probe returns to its caller.
bus_error:
	move.l	%a6, %d1
	sub.l	%sp, %d1
	move.w	%d1, (%a2)
	addq.w	#1, 2(%a2)
	move.l	2(%sp), 4(%a2)		| the access address in the frame
	movea.l	%a6, %sp
	rts

	.balign	2
probes:	.long	0xFFFE00
	.short	1
	.long	0xFF8E00
	.short	1
	.long	0xFF9200
	.short	2
	.long	0xFF8282		| a later model's video controller
	.short	2
	.long	0xFF82FE
	.short	4
	.long	0xFFFA81		| a later model's second MFP
	.short	1
	.long	0xFFFAFF
	.short	1
	.long	0xFFFC21		| a later model's clock chip
	.short	1
	.long	0xFFFCFE
	.short	4
	.long	0xFF8001
	.short	1
	.long	0xFF8240
	.short	2
	.long	0xFF8260
	.short	1
	.long	0xFF8800
	.short	1
	.long	0xFFFA01
	.short	1
	.long	0xFFFA2F
	.short	1
	.long	0xFFFC00
	.short	1
	.long	0xFFFC06
	.short	1
	.long	0
