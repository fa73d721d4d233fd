// The int 21h vector for the resident hooks: the old one kept, the hook put
// in its place, and put back again. Called from compiled code or assembly
// (near call, 32-bit return address, arguments in AX and DX).

    .code16
    .section .text.vector,"ax",@progbits

// ReplaceInt21: AX = the hook's offset in the code segment, DX = the
// offset in the code segment of the four bytes that receive the old vector.
    .globl ReplaceInt21, RestoreInt21
ReplaceInt21:
    pushl %ebx
    pushw %es
    pushw %ds
    pushw %si
    movw %dx, %si
    movw %ax, %dx
    movw $0x3521, %ax
    int $0x21
    movw %bx, %cs:(%si)
    movw %es, %cs:2(%si)
    pushw %cs
    popw %ds
    movw $0x2521, %ax
    int $0x21
    popw %si
    popw %ds
    popw %es
    popl %ebx
    retl

// RestoreInt21: AX = the offset in the code segment of the old vector.
RestoreInt21:
    pushw %ds
    pushw %si
    movw %ax, %si
    movw %cs:(%si), %dx
    movw %cs:2(%si), %ax
    movw %ax, %ds
    movw $0x2521, %ax
    int $0x21
    popw %si
    popw %ds
    retl

    .section .note.GNU-stack,"",@progbits
