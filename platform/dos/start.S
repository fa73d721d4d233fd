// Start-up of the DOS program: segments, stack, .bss, the break and
// critical-error handlers, then main, then exit with its result.
//
// DOS enters at CS:IP with DS = ES = the PSP and SS:SP as the header asks
// (SS already relocated). Compiled code wants DS = ES = SS, the upper half
// of ESP clear and the direction flag clear.

    .code16
    .section .text.start,"ax",@progbits
    .globl start
start:
    movw %ds, %bx
    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    cli
    movl $__stack_top, %esp
    sti
    cld

    // DOS loads whole pages, so the head of the release behind the image
    // may have landed where .bss lies.
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw %bx, PspSegment

    // Both vectors are restored by DOS from the PSP when the program ends.
    pushw %ds
    pushw %cs
    popw %ds
    movw $BreakHandler, %dx
    movw $0x2523, %ax
    int $0x21
    movw $CriticalHandler, %dx
    movw $0x2524, %ax
    int $0x21
    popw %ds

    calll main
    movb $0x4C, %ah
    int $0x21

// Ctrl-C or Ctrl-Break: the installer ends at once, with exit code 255.
BreakHandler:
    movw $0x4CFF, %ax
    int $0x21

// A critical device error fails the request instead of asking the user.
CriticalHandler:
    movb $3, %al
    iretw

    .section .bss.psp,"aw",@nobits
    .balign 2
    .globl PspSegment
PspSegment:
    .space 2

    .section .note.GNU-stack,"",@progbits
