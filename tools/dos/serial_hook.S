// The console on COM1 for the program that COMCON runs: int 21h reads of
// handle 0 are answered from the serial line, a line at a time, with the
// echo and the editing that DOS gives a console (backspace, Ctrl-C as a
// break through int 23h). Writes to handles 1 and 2 look for a Ctrl-C
// first, as DOS does at console output, keeping any other byte for the
// next read. Everything else goes on to DOS. The UART is polled, with HLT
// between polls so that an idle wait costs little.

    .code16
    .section .text.serialhook,"ax",@progbits

// The caller's registers, kept on its stack while the hook works.
    .macro SaveCaller
    pushw %ax
    pushw %bx
    pushw %cx
    pushw %dx
    pushw %si
    pushw %di
    pushw %es
    .endm
    .macro RestoreCaller
    popw %es
    popw %di
    popw %si
    popw %dx
    popw %cx
    popw %bx
    popw %ax
    .endm

    .equ kData, 0x3F8          // COM1: receive and transmit
    .equ kLineStatus, 0x3FD
    .equ kLineMax, 127         // typed bytes a line keeps, CR LF aside
    .equ kAheadMax, 16         // bytes typed ahead while the program writes

OldInt21:   .long 0
LineLength: .word 0            // bytes in LineBytes, CR LF included
LineNext:   .word 0            // the next of them to hand over
LineBytes:  .space kLineMax + 2
AheadCount: .word 0
AheadBytes: .space kAheadMax

SerialHook:
    cmpb $0x40, %ah
    je Write
    cmpb $0x3F, %ah
    jne Pass
    testw %bx, %bx
    jz Read
Pass:
    ljmpw *%cs:OldInt21

// A byte that has come, when it is no Ctrl-C, waits in AheadBytes (or is
// dropped, as a full type-ahead buffer drops keys).
Write:
    cmpw $1, %bx
    je 1f
    cmpw $2, %bx
    jne Pass
1:  SaveCaller
    movw $kLineStatus, %dx
    inb %dx, %al
    testb $1, %al
    jz 3f
    movw $kData, %dx
    inb %dx, %al
    cmpb $3, %al
    je Break
    movw %cs:AheadCount, %bx
    cmpw $kAheadMax, %bx
    jae 3f
    movb %al, %cs:AheadBytes(%bx)
    incw %cs:AheadCount
3:  RestoreCaller
    jmp Pass

Read:
    sti
    SaveCaller
    movw %cs:LineNext, %ax
    cmpw %cs:LineLength, %ax
    jb Deliver
    movw $0, %cs:LineLength
    movw $0, %cs:LineNext
Collect:
    call GetByte
    cmpb $3, %al
    je Break
    cmpb $13, %al
    je EndLine
    cmpb $10, %al
    je EndLine
    cmpb $8, %al
    je Erase
    cmpb $0x7F, %al
    je Erase
    cmpb $0x20, %al
    jb Collect
    movw %cs:LineLength, %bx
    cmpw $kLineMax, %bx
    jae Collect
    movb %al, %cs:LineBytes(%bx)
    incw %cs:LineLength
    call PutByte
    jmp Collect
Erase:
    cmpw $0, %cs:LineLength
    je Collect
    decw %cs:LineLength
    movb $8, %al
    call PutByte
    movb $0x20, %al
    call PutByte
    movb $8, %al
    call PutByte
    jmp Collect
EndLine:
    movw %cs:LineLength, %bx
    movw $0x0A0D, %cs:LineBytes(%bx)
    addw $2, %cs:LineLength
    movb $13, %al
    call PutByte
    movb $10, %al
    call PutByte

// Up to CX bytes of the line to DS:DX; AX = their count.
Deliver:
    movw %sp, %si
    movw %ss:8(%si), %cx           // the caller's CX
    movw %ss:6(%si), %di           // the caller's DX
    pushw %ds
    popw %es
    movw %cs:LineLength, %ax
    subw %cs:LineNext, %ax
    cmpw %ax, %cx
    jbe 1f
    movw %ax, %cx
1:  movw %cx, %ax
    movw %cs:LineNext, %si
    addw %cx, %cs:LineNext
    cld
2:  jcxz 3f
    movb %cs:LineBytes(%si), %bl
    movb %bl, %es:(%di)
    incw %si
    incw %di
    decw %cx
    jmp 2b
3:  popw %es
    popw %di
    popw %si
    popw %dx
    popw %cx
    popw %bx
    addw $2, %sp                   // the caller's AX gives way to the count
    clc
    lretw $2

// As DOS does at a console: ^C, a new line, what was typed is dropped,
// then int 23h with the caller's registers. A handler that returns has
// the request made afresh.
Break:
    movb $'^', %al
    call PutByte
    movb $'C', %al
    call PutByte
    movb $13, %al
    call PutByte
    movb $10, %al
    call PutByte
    movw $0, %cs:LineLength
    movw $0, %cs:LineNext
    movw $0, %cs:AheadCount
    RestoreCaller
    int $0x23
    jmp SerialHook

// The next received byte in AL, the ones typed ahead first.
GetByte:
    cmpw $0, %cs:AheadCount
    je 0f
    movb %cs:AheadBytes, %al
    pushw %si
    xorw %si, %si
4:  incw %si
    cmpw %cs:AheadCount, %si
    jae 5f
    movb %cs:AheadBytes(%si), %dl
    movb %dl, %cs:AheadBytes-1(%si)
    jmp 4b
5:  decw %cs:AheadCount
    popw %si
    ret
0:  movw $kLineStatus, %dx
1:  inb %dx, %al
    testb $1, %al
    jnz 2f
    hlt
    jmp 1b
2:  movw $kData, %dx
    inb %dx, %al
    ret

// AL out once the transmitter is free.
PutByte:
    movb %al, %ah
    movw $kLineStatus, %dx
1:  inb %dx, %al
    testb $0x20, %al
    jz 1b
    movb %ah, %al
    movw $kData, %dx
    outb %al, %dx
    ret

// Called from compiled code (near call, 32-bit return address).
    .globl InstallSerialHook, RemoveSerialHook
InstallSerialHook:
    movw $SerialHook, %ax
    movw $OldInt21, %dx
    jmp ReplaceInt21

RemoveSerialHook:
    movw $OldInt21, %ax
    jmp RestoreInt21

    .section .note.GNU-stack,"",@progbits
