// The int 21h hook of the resident request logger. It runs in whatever
// context a program calls DOS from, so it saves the caller's registers in
// HookFrame, switches to the logger's own data segment and stack, lets
// HookDecision (C++) log the request and choose, and then either passes the
// request on to DOS, possibly changed, or answers it itself.

    .code16
    .section .text.hook,"ax",@progbits

    .globl HookDataSegment, OldVector, Hook, InstallHook
HookDataSegment:    .word 0
OldVector:          .long 0
CallerEsp:          .long 0
CallerSs:           .word 0

// The query of the dump: ES:BX = the logger's state, CX = a mark.
Query:
    movw %cs:HookDataSegment, %es
    movw $ResidentState, %bx
    movw $0x5A4C, %cx
    iretw

Hook:
    cmpw $0xFE7A, %ax
    je Query
    pushw %ds
    movw %cs:HookDataSegment, %ds
    movw %ax, HookFrame
    movw %bx, HookFrame+2
    movw %cx, HookFrame+4
    movw %dx, HookFrame+6
    movw %si, HookFrame+8
    movw %di, HookFrame+10
    popw HookFrame+12
    movw %es, HookFrame+14
    movl %esp, %cs:CallerEsp
    movw %ss, %cs:CallerSs
    movw %ds, %ax
    cli
    movw %ax, %ss
    movl $HookStack+1024, %esp
    sti
    movw %ax, %es
    pushl %ebp
    cld
    calll HookDecision
    popl %ebp
    cli
    movw %cs:CallerSs, %ss
    movl %cs:CallerEsp, %esp
    sti
    movw HookFrame+2, %bx
    movw HookFrame+4, %cx
    movw HookFrame+6, %dx
    movw HookFrame+8, %si
    movw HookFrame+10, %di
    movw HookFrame+14, %es
    testb %al, %al
    jnz Answer
    movw HookFrame, %ax
    movw HookFrame+12, %ds
    ljmpw *%cs:OldVector

// Answered with AX and the carry of the frame; the caller's flags are
// dropped, the way DOS itself returns from int 21h.
Answer:
    cmpb $3, %al
    je Break
    cmpb $2, %al
    movw HookFrame, %ax
    movw HookFrame+12, %ds
    je Failed
    clc
    lretw $2
Failed:
    stc
    lretw $2

// A break as DOS gives it at a request: int 23h with the caller's
// registers and stack; a handler that returns has the request go on.
Break:
    movw HookFrame, %ax
    movw HookFrame+12, %ds
    int $0x23
    ljmpw *%cs:OldVector

// Saves the int 21h vector in OldVector and puts Hook in its place.
InstallHook:
    movw %ds, %cs:HookDataSegment
    movw $Hook, %ax
    movw $OldVector, %dx
    jmp ReplaceInt21

    .section .note.GNU-stack,"",@progbits
