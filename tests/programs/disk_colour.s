| A ROM for the whole-program test. It reads sector 1 of drive A through the
| DMA and the floppy controller, over and over. Once the sector starts with
| the marker 0x51D5, its second word is the colour's red and green, written
| back to the disk once as sector 2. The background colour (palette 0, over an
| empty screen at 0x70000) is that colour plus a blue level that counts
| vertical blanks, one step every 32.
rom:
	.long	0x0007FFF0
	.long	0x00FC0000 + (entry - rom)
entry:
	move.w	#0x2700, %sr
	lea	vbl(%pc), %a0
	move.l	%a0, 0x70.w
	move.b	#0x07, 0xFFFF8201.w	| video base 0x070000
	move.b	#0x00, 0xFFFF8203.w
	moveq	#0, %d6			| vertical blanks
	moveq	#0, %d5			| the disk's colour
	moveq	#0, %d4			| sector 2 written
	move.w	#0x2300, %sr
loop:
	move.b	#14, 0xFFFF8800.w	| port A: drive A, side 0
	move.b	#0x05, 0xFFFF8802.w
	bsr.s	dma_at_buffer
	move.w	#0x90, 0xFFFF8606.w	| one sector
	move.w	#1, 0xFFFF8604.w
	move.w	#0x84, 0xFFFF8606.w	| sector 1
	move.w	#1, 0xFFFF8604.w
	move.w	#0x80, 0xFFFF8606.w	| read sector
	move.w	#0x80, 0xFFFF8604.w
	cmpi.w	#0x51D5, 0x00010000
	bne.s	show
	move.w	0x00010002, %d5
	tst.w	%d4
	bne.s	show
	moveq	#1, %d4
	bsr.s	dma_at_buffer
	move.w	#0x190, 0xFFFF8606.w	| one sector, towards the disk
	move.w	#1, 0xFFFF8604.w
	move.w	#0x184, 0xFFFF8606.w	| sector 2
	move.w	#2, 0xFFFF8604.w
	move.w	#0x180, 0xFFFF8606.w	| write sector
	move.w	#0xA0, 0xFFFF8604.w
show:
	move.l	%d6, %d0
	lsr.l	#5, %d0
	andi.w	#7, %d0
	or.w	%d5, %d0
	move.w	%d0, 0xFFFF8240.w
	bra.s	loop
dma_at_buffer:
	move.b	#0x01, 0xFFFF8609.w	| 0x010000
	move.b	#0x00, 0xFFFF860B.w
	move.b	#0x00, 0xFFFF860D.w
	rts
vbl:
	addq.l	#1, %d6
	rte
