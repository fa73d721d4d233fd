// PKZIP's own break handler: Ctrl-C or Ctrl-Break only raises BreakRaised,
// so that the archive being written is given up in good order, its
// temporary file removed, instead of the program ending inside a write.

    .code16
    .section .text.catchbreaks,"ax",@progbits

// Called from compiled code (near call, 32-bit return address). DOS puts
// the parent's vector back when the program ends.
    .globl CatchBreaks
CatchBreaks:
    pushw %ds
    pushw %cs
    popw %ds
    movw $Caught, %dx
    movw $0x2523, %ax
    int $0x21
    popw %ds
    retl

// DOS calls the handler on the program's own stack, so SS is the data
// segment whatever DS holds. IRET lets DOS carry on with the request.
Caught:
    movb $1, %ss:BreakRaised
    iretw

    .section .bss.breakraised,"aw",@nobits
    .globl BreakRaised
BreakRaised:
    .space 1

    .section .note.GNU-stack,"",@progbits
