| A tiny ROM image: the reset stack pointer and program counter, then the code
| they start. An image this small is placed at 0xFC0000, so the entry point is
| that base plus the code's offset in the image.
rom:
	.long	0x0007FFF0
	.long	0x00FC0000 + (entry - rom)
entry:
	move.w	#0x2700,%sr
1:	bra.s	1b
