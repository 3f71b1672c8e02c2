| Seed for the machine target: selects drive A, reads sectors and a track
| through DMA, writes one back, asks the keyboard processor for its state,
| starts a blit, moves the screen to the end of RAM, then loops on it all.
        .text
start:
        move.w  #0x2700,%sr
        move.b  #14,0xffff8800          | sound chip port A: drive A, side 0
        move.b  #0x05,0xffff8802
again:
        move.b  #0x02,0xffff8609        | DMA address 0x020000
        move.b  #0x00,0xffff860b
        move.b  #0x00,0xffff860d
        move.w  #0x90,0xffff8606        | sector count register
        move.w  #2,0xffff8604
        move.w  #0x84,0xffff8606        | sector register
        move.w  #1,0xffff8604
        move.w  #0x80,0xffff8606        | command register
        move.w  #0x90,0xffff8604        | read sectors
        move.w  #0x80,0xffff8604        | read sector
        move.w  #0xe0,0xffff8604        | read track
        move.w  #0x86,0xffff8606        | data register: track 79
        move.w  #79,0xffff8604
        move.w  #0x80,0xffff8606
        move.w  #0x10,0xffff8604        | seek
        move.w  #0x190,0xffff8606       | write, sector count
        move.w  #1,0xffff8604
        move.w  #0x180,0xffff8606
        move.w  #0xa0,0xffff8604        | write sector
        move.b  #0x87,0xfffffc02        | keyboard: button action query
        move.b  #0x0d,0xfffffc02        | interrogate mouse position
        move.b  0xfffffc02,%d0
        move.b  #0x0f,0xffff8201        | screen base near the end of RAM
        move.b  #0xff,0xffff8203
        move.w  #0x0777,0xffff8240
        move.b  #1,0xffff8260           | medium resolution
        move.b  #0,0xffff8260
        move.w  #2,0xffff8a20           | blitter: source x increment
        move.l  #0x30000,0xffff8a24     | source address
        move.l  #0xffff0,0xffff8a32     | destination near the end of RAM
        move.w  #40,0xffff8a36          | x count
        move.w  #40,0xffff8a38          | y count
        move.b  #3,0xffff8a3b           | source copy
        move.b  #0x80,0xffff8a3c        | busy: run it
        bra     again
