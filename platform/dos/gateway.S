// The one door to DOS: int 21h with the registers of a record, for every
// request the program makes, exec included.
//
// Called from compiled code (near call with a 32-bit return address, the
// record's address in EAX). Exec may return with every register but CS:IP
// destroyed, so the stack, BP and DS are kept in the code segment.

    .code16
    .section .text.gateway,"ax",@progbits

SavedEsp:   .long 0
SavedSs:    .word 0
SavedDs:    .word 0

    .globl Int21
Int21:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %eax                      // the record, found again afterwards
    movl %esp, %cs:SavedEsp
    movw %ss, %cs:SavedSs
    movw %ds, %cs:SavedDs
    movl %eax, %edi
    movw 2(%edi), %bx
    movw 4(%edi), %cx
    movw 6(%edi), %dx
    movw 8(%edi), %si
    movw (%edi), %ax
    movw 10(%edi), %di
    int $0x21
    // Nothing below may touch the carry until it is stored.
    cli
    movw %cs:SavedSs, %ss
    movl %cs:SavedEsp, %esp
    sti
    movw %cs:SavedDs, %ds
    pushw %ds
    popw %es
    movl (%esp), %ebp
    movw %ax, (%ebp)
    movw %bx, 2(%ebp)
    movw %cx, 4(%ebp)
    movw %dx, 6(%ebp)
    movw %si, 8(%ebp)
    movw %di, 10(%ebp)
    setc 12(%ebp)
    cld
    popl %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    .section .note.GNU-stack,"",@progbits
